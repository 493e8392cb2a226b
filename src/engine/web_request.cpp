// Web requests on libcurl's multi interface, polled by the frame loop.
#include "engine/web_request.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/curl_library.hpp"
#include "engine/log.hpp"
#include "engine/recorder.hpp"
#include "engine/replay.hpp"
#include "engine/runtime.hpp"

#ifndef PASSCHAIN_VERSION
#define PASSCHAIN_VERSION "0"
#endif

namespace engine {
namespace {

constexpr const char* kUserAgent = "PassChain/" PASSCHAIN_VERSION;

// A pump is polling: a reply noted now is delivered by the poll, not as its request was sent.
bool g_polling = false;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool AllowedScheme(std::string_view url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

// Works byte by byte, so a character of several UTF-8 bytes yields one escape per byte (C3 A9
// becomes %C3%A9), and a space becomes %20, not '+'.
void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // A plain char may be negative, which isalnum does not accept and which would index outside
    // kHex after the shift.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

}  // namespace

// ---- addresses ----

std::string WebAddressForLog(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url.substr(0, url.find_first_of("?#")));
  const std::string_view scheme = url.substr(0, sep);
  std::string_view rest = url.substr(sep + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  // Searching from the right drops a password that itself contains '@': "u:p@q@h" leaves "h".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view path = rest.substr(authorityEnd);
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  return std::string(scheme) + "://" + std::string(authority) + std::string(path);
}

bool SameOrigin(const std::string& a, const std::string& b) {
  struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
  };
  const Curl* curl = Curl::Load();
  if (!curl) return false;
  auto read = [curl](const std::string& url, Origin& out) {
    CURLU* h = curl->url();
    if (!h) return false;
    bool ok = curl->url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    for (auto [part, field] : {std::pair{CURLUPART_SCHEME, &out.scheme}, std::pair{CURLUPART_HOST, &out.host},
                               std::pair{CURLUPART_PORT, &out.port}}) {
      char* text = nullptr;
      // After one failure ok stays false and the remaining parts are skipped. CURLU_DEFAULT_PORT
      // supplies 443 for an https address that names no port; without it that read would fail.
      if (ok && curl->url_get(h, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK) {
        *field = text;
        for (auto& ch : *field) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      } else {
        ok = false;
      }
      // libcurl allocated this string, so its own free must release it; null is accepted, which
      // covers the skipped parts.
      curl->free(text);
    }
    curl->url_cleanup(h);
    return ok;
  };
  Origin x, y;
  return read(a, x) && read(b, y) && x == y;
}

// ---- WebRequest ----

WebRequestSettings& WebRequest::settings() {
  static WebRequestSettings s;
  return s;
}

// {{"a", "1 2"}, {"b", "&"}} gives "a=1%202&b=%26". Testing out for the separator is enough,
// because even a pair with an empty name and value leaves a '=' behind.
std::string WebRequest::EncodeForm(const Form& form) {
  std::string out;
  for (const auto& [name, value] : form) {
    if (!out.empty()) out.push_back('&');
    AppendEncoded(out, name);
    out.push_back('=');
    AppendEncoded(out, value);
  }
  return out;
}

std::string WebRequest::Encode(std::string_view text) {
  std::string out;
  AppendEncoded(out, text);
  return out;
}

// current_ is copied from the member url_, since the parameter has been moved from by then. This
// relies on url_ being declared before current_ in the class.
WebRequest::WebRequest(std::string method, std::string url, std::string body)
    : method_(std::move(method)), url_(std::move(url)), current_(url_), body_(std::move(body)) {}

// The constructor is private, which rules out make_shared. Ownership must still be shared, because
// Send() builds its wait from weak_from_this().
std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest("GET", std::move(url), {}));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, Form form) {
  return std::shared_ptr<WebRequest>(new WebRequest("POST", std::move(url), EncodeForm(form)));
}

// The pump holds raw pointers to its requests, so this one must leave its lists before the memory
// goes.
WebRequest::~WebRequest() { ReleaseTransfer(); }

const std::string& WebRequest::text() const {
  if (!textReady_) {
    text_.assign(bytes_.begin(), bytes_.end());
    textReady_ = true;
  }
  return text_;
}

WaitUntil WebRequest::Send() {
  if (!started_) {
    started_ = true;
    if (!AllowedScheme(url_)) {
      Finish("unsupported address: only http and https are allowed");
    } else if (!Runtime::HasCurrent()) {
      Finish("no engine runtime to run the request");
    } else {
      // At most a day, so the sum cannot overflow the clock.
      const long total = std::clamp(limits().totalTimeoutMs, 1L, 86'400'000L);
      deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);
      WebRequestPump& pump = Runtime::Current().web();
      pump.Plan(this);
      seq_ = ++pump.seq_;
      if (Recorder* rec = Recorder::Active()) rec->NoteWebSend(seq_, method_, url_);
      if (Replay* replay = Replay::Active())
        replay->OnWebSend(*this, pump);  // answered from the recording, never from the network
      else
        Start(pump);
    }
  }
  // Weak: the wait must not keep the request alive once its owner (a routine's local) is gone.
  return WaitUntil([weak = weak_from_this()] {
    auto self = weak.lock();
    return !self || self->isDone();
  });
}

bool WebRequest::Start(WebRequestPump& pump) {
  if (!Curl::Ready()) {
    // The game's first request: the pump loads the library as it next polls, at the start of a
    // frame (this one may be busy: the first frames with content are), and starts it then.
    pump.waiting_.push_back(this);
    pump_ = &pump;
    return true;
  }
  std::string why;
  const Curl* curl = Curl::Load(&why);
  if (!curl) {
    Finish("libcurl cannot be loaded: " + why);
    return false;
  }
  CURL* easy = curl->easy_init();
  if (!easy) {
    Finish("cannot create a transfer");
    return false;
  }
  curl_ = curl;
  const WebRequestSettings& s = limits();
  maxReplyBytes_ = s.maxReplyBytes;
  errorBuffer_.assign(CURL_ERROR_SIZE, '\0');
  // What is left of the total timeout after the redirects so far (at least a millisecond).
  const long left = long(std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count()));

  bool ok = true;
  auto set = [&](CURLoption option, auto value) { ok = ok && curl->easy_setopt(easy, option, value) == CURLE_OK; };
  set(CURLOPT_URL, current_.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_ERRORBUFFER, errorBuffer_.data());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one checked hop at a time, never by libcurl.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_CONNECTTIMEOUT_MS, std::min(s.connectTimeoutMs, left));
  set(CURLOPT_TIMEOUT_MS, left);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.maxReplyBytes));
  if (s.lowSpeedBytesPerSecond > 0 && s.lowSpeedSeconds > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, s.lowSpeedBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, s.lowSpeedSeconds);
  }
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_WRITEFUNCTION, &WebRequest::OnData);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  if (method_ == "POST") {
    // Sent as application/x-www-form-urlencoded, libcurl's type for a POSTFIELDS body.
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    set(CURLOPT_POSTFIELDS, body_.c_str());
  }
  if (!ok) {
    curl->easy_cleanup(easy);
    Finish("this libcurl lacks a required option");
    return false;
  }

  easy_ = easy;
  std::string error;
  if (!pump.Add(this, &error)) {
    curl->easy_cleanup(easy);
    easy_ = nullptr;
    Finish(error);
    return false;
  }
  pump_ = &pump;
  return true;
}

// Runs inside multi_perform for each piece of the body. The cap is tested before storing, so
// bytes_ never exceeds it: with a cap of 100 and 90 bytes held, 10 more are accepted but 16 abort
// the transfer. This also catches replies that do not announce their size.
size_t WebRequest::OnData(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<WebRequest*>(self);
  const size_t n = size * count;
  if (r->bytes_.size() + n > r->maxReplyBytes_) {
    r->tooLarge_ = true;
    return 0;  // anything but n makes libcurl abort the transfer
  }
  r->bytes_.insert(r->bytes_.end(), data, data + n);
  return n;
}

void WebRequest::Complete(int curlCode) {
  const auto rc = static_cast<CURLcode>(curlCode);
  long status = 0;
  std::string location;
  const Curl& curl = *curl_;  // a transfer ended: it was made with it
  if (easy_) {
    curl.easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
    char* redirect = nullptr;
    if (curl.easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
      location = redirect;
  }
  responseCode_ = status;
  std::string detail = errorBuffer_.empty() ? std::string() : std::string(errorBuffer_.data());
  WebRequestPump* pump = pump_;
  ReleaseTransfer();

  if (rc == CURLE_OK && status >= 300 && status < 400 && !location.empty()) {
    if (pump)
      FollowRedirect(*pump, location);
    else
      Finish("redirect with no web request pump to follow it");
    return;
  }
  if (rc == CURLE_OK) {
    done_ = true;
    networkError_ = false;
    if (responseCode_ >= 400) error_ = "HTTP error " + std::to_string(responseCode_);
    NoteDelivered();
    return;
  }
  if (tooLarge_ || rc == CURLE_FILESIZE_EXCEEDED) {
    Finish("reply too large (over " + std::to_string(maxReplyBytes_) + " bytes)");
    return;
  }
  Finish(detail.empty() ? std::string(curl.easy_strerror(rc)) : detail);
}

bool WebRequest::FollowRedirect(WebRequestPump& pump, const std::string& location) {
  const std::string where = WebAddressForLog(location);
  if (method_ != "GET") {
    Finish("redirect to " + where + " not followed: a form is sent only to the address it was posted to");
    return false;
  }
  if (!SameOrigin(current_, location)) {
    Finish("redirect to " + where + " not followed: it leads to another scheme, host or port");
    return false;
  }
  if (redirects_ >= limits().maxRedirects) {
    Finish("more than " + std::to_string(limits().maxRedirects) + " redirects");
    return false;
  }
  ++redirects_;
  current_ = location;
  bytes_.clear();
  textReady_ = false;
  responseCode_ = 0;
  return Start(pump);
}

void WebRequest::Finish(std::string error) {
  done_ = true;
  networkError_ = true;
  error_ = std::move(error);
  bytes_.clear();
  bytes_.shrink_to_fit();
  textReady_ = false;
  Log::Warning("Web request failed: " + method_ + " " + WebAddressForLog(url_) + ": " + error_);
  NoteDelivered();
}

void WebRequest::NoteDelivered() {
  Recorder* rec = Recorder::Active();
  if (!rec || seq_ == 0 || !Runtime::HasCurrent()) return;
  rec->NoteWebReply(seq_, *this, !g_polling);
}

// Setting started_ means that a request aborted before Send() can never be started afterwards.
void WebRequest::Abort() {
  if (done_) return;
  started_ = true;
  ReleaseTransfer();
  done_ = true;
  networkError_ = true;
  error_ = "aborted";
  bytes_.clear();
  textReady_ = false;
}

// The handle must leave the multi handle before it is freed, and Remove still needs easy_ to do
// that. Clearing both pointers makes a repeated call harmless.
void WebRequest::ReleaseTransfer() {
  if (pump_) pump_->Remove(this);
  pump_ = nullptr;
  if (easy_) curl_->easy_cleanup(static_cast<CURL*>(easy_));
  easy_ = nullptr;
}

// ---- WebRequestPump ----

// The pump makes its libcurl handle with its first transfer.
WebRequestPump::WebRequestPump() = default;

WebRequestPump::~WebRequestPump() {
  // Requests can outlive the runtime (a test or a global holding one); they end here.
  std::vector<WebRequest*> requests = active_;
  requests.insert(requests.end(), waiting_.begin(), waiting_.end());
  requests.insert(requests.end(), replaying_.begin(), replaying_.end());
  for (WebRequest* r : requests) {
    r->ReleaseTransfer();
    r->Finish("the engine runtime shut down");
  }
  if (multi_) curl_->multi_cleanup(static_cast<CURLM*>(multi_));
}

bool WebRequestPump::Add(WebRequest* request, std::string* error) {
  if (!multi_) {
    curl_ = request->curl_;  // the library the request made its transfer with
    multi_ = curl_->multi_init();
  }
  if (!multi_) {
    *error = "cannot create the web request pump";
    return false;
  }
  const CURLMcode mc = curl_->multi_add_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(request->easy_));
  if (mc != CURLM_OK) {
    *error = curl_->multi_strerror(mc);
    return false;
  }
  // Listed only after libcurl accepted the handle, so active_ matches what is attached to multi_.
  active_.push_back(request);
  return true;
}

void WebRequestPump::Remove(WebRequest* request) {
  std::erase(replaying_, request);
  std::erase_if(ended_, [request](const auto& e) { return e.first == request; });
  if (auto w = std::find(waiting_.begin(), waiting_.end(), request); w != waiting_.end()) {
    waiting_.erase(w);
    return;
  }
  auto it = std::find(active_.begin(), active_.end(), request);
  if (it == active_.end()) return;
  active_.erase(it);
  curl_->multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(request->easy_));
}

void WebRequestPump::DeliverOnGameClock(std::function<double()> clock, double latencySeconds) {
  clock_ = std::move(clock);
  latency_ = std::isfinite(latencySeconds) ? std::clamp(latencySeconds, 0.0, 3600.0) : 0.0;
}

void WebRequestPump::Plan(WebRequest* request) {
  if (!clock_) return;
  request->due_ = clock_() + latency_;
  request->sendOrder_ = sent_++;
}

namespace {
// Slack for the sums of frame times: a reply due at 0.1 s is not put off a frame by rounding.
constexpr double kDueSlack = 1e-9;
}  // namespace

void WebRequestPump::Poll() {
  g_polling = true;
  struct Done {
    ~Done() { g_polling = false; }
  } done;
  if (Replay* replay = Replay::Active()) {
    replay->DeliverWeb(*this);
    return;
  }
  if (!waiting_.empty()) {
    Curl::Load();  // the outcome is kept: each request then starts, or fails saying why
    for (WebRequest* r : std::exchange(waiting_, {})) {
      r->pump_ = nullptr;
      r->Start(*this);
    }
  }
  if (!active_.empty()) Perform();
  if (!clock_) return;
  // The requests due by now, in the order they are due (then sent): each is delivered now,
  // waiting for its transfer if need be.
  const double now = clock_();
  std::vector<WebRequest*> due;
  for (WebRequest* r : active_)
    if (r->due_ <= now + kDueSlack) due.push_back(r);
  std::sort(due.begin(), due.end(), [](const WebRequest* a, const WebRequest* b) {
    return a->due_ != b->due_ ? a->due_ < b->due_ : a->sendOrder_ < b->sendOrder_;
  });
  for (WebRequest* r : due) AwaitTransfer(r);
}

void WebRequestPump::Perform() {
  const Curl& curl = *curl_;  // transfers are active: the handle exists
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  const CURLMcode mc = curl.multi_perform(multi, &running);
  if (mc != CURLM_OK) Log::Warning(std::string("Web request pump: ") + curl.multi_strerror(mc));
  int left = 0;
  while (CURLMsg* msg = curl.multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Read the message before Complete: removing the handle frees it.
    CURL* easy = msg->easy_handle;
    const CURLcode result = msg->data.result;
    char* owner = nullptr;
    curl.easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
    auto* r = reinterpret_cast<WebRequest*>(owner);
    if (!r || std::find(active_.begin(), active_.end(), r) == active_.end()) continue;
    if (clock_ && r->due_ > clock_() + kDueSlack) {
      // Over early: kept (its handle stays in the multi, idle) until its frame comes.
      ended_.emplace_back(r, int(result));
    } else {
      r->Complete(result);
    }
  }
}

void WebRequestPump::AwaitTransfer(WebRequest* request) {
  auto inFlight = [&] { return std::find(active_.begin(), active_.end(), request) != active_.end(); };
  while (inFlight()) {
    if (auto e = std::find_if(ended_.begin(), ended_.end(), [&](const auto& x) { return x.first == request; });
        e != ended_.end()) {
      const int result = e->second;
      ended_.erase(e);
      request->Complete(result);  // may follow a redirect: then it is in flight again
      continue;
    }
    // libcurl ends the transfer at its own timeouts; this is only a backstop.
    if (std::chrono::steady_clock::now() > request->deadline_ + std::chrono::seconds(2)) {
      request->ReleaseTransfer();
      request->Finish("timed out");
      return;
    }
    curl_->multi_wait(static_cast<CURLM*>(multi_), nullptr, 0, 10, nullptr);
    Perform();
  }
}

}  // namespace engine
