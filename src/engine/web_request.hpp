// HTTP requests that advance inside the frame loop: the runtime's WebRequestPump drives every
// transfer with libcurl's multi interface once per frame, never blocking on the network (the
// pump loads libcurl as it polls after the game's first request, once). A routine waits for
// a request with `co_await request->Send();`.
//
// Promises: only http and https, TLS peers verified, replies capped at maxReplyBytes, and every
// request ends (connect and total timeouts, the total over all its redirects), so none can hang
// the game. A GET follows at most maxRedirects redirects, and only within its own scheme, host
// and port (so never from https down to http, and never to another host); a POST follows none,
// so a form (and its signature) is sent only where it was addressed. A redirect not followed
// ends the request with a network error naming where it pointed. A request destroyed in flight
// is aborted at once; the pump never keeps one alive. Form values and query strings are never
// logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/routine.hpp"

namespace engine {

class WebRequestPump;
struct Curl;

// Limits applied to requests when they are sent.
struct WebRequestSettings {
  long connectTimeoutMs = 5000;             // give up connecting after this (milliseconds)
  long totalTimeoutMs = 15000;              // give up on the whole transfer after this (milliseconds)
  long maxRedirects = 3;                    // same-origin redirects a GET follows before failing
  size_t maxReplyBytes = 32u * 1024 * 1024;  // larger replies are cut off with a network error
  // Stall limit: a transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds in a row ends
  // with a network error. 0 in either turns it off.
  long lowSpeedBytesPerSecond = 0;
  long lowSpeedSeconds = 0;
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  using Form = std::vector<std::pair<std::string, std::string>>;

  static std::shared_ptr<WebRequest> Get(std::string url);
  // A POST of form as application/x-www-form-urlencoded, fields in the given order.
  static std::shared_ptr<WebRequest> Post(std::string url, Form form);
  // The limits for requests sent from now on; mutable so tests and the command line can tune them.
  static WebRequestSettings& settings();
  // name=value pairs joined by '&', each name and value percent-encoded (RFC 3986 unreserved kept).
  static std::string EncodeForm(const Form& form);
  // text percent-encoded the same way (RFC 3986 unreserved kept), e.g. for one part of a path.
  static std::string Encode(std::string_view text);

  ~WebRequest();  // aborts a transfer still in flight
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Limits for this request in place of settings() (downloads of large files); call before Send().
  void SetLimits(const WebRequestSettings& limits) { limits_ = limits; }
  // The limits this request is sent with: its own, or settings() when it has none.
  const WebRequestSettings& limits() const { return limits_ ? *limits_ : settings(); }

  // Starts the transfer (the first call only) on the current runtime's pump and returns a wait
  // that ends once the request is done. An address that is not http or https fails at once.
  WaitUntil Send();
  // Stops a transfer in flight; the request ends with a network error "aborted".
  void Abort();

  bool isDone() const { return done_; }
  bool isNetworkError() const { return done_ && networkError_; }  // no usable reply: refused, timed out, too large, ...
  bool isHttpError() const { return done_ && !networkError_ && responseCode_ >= 400; }  // status 400 or above
  const std::string& error() const { return error_; }  // empty on success
  long responseCode() const { return responseCode_; }  // HTTP status of the last reply; 0 if none
  const std::string& text() const;                     // the reply body as text
  const std::vector<uint8_t>& bytes() const { return bytes_; }  // the reply body
  const std::string& url() const { return url_; }  // the address asked for
  const std::string& finalUrl() const { return current_; }  // the address the reply came from
  const std::string& method() const { return method_; }  // "GET" or "POST"

 private:
  friend class WebRequestPump;
  friend class Replay;
  WebRequest(std::string method, std::string url, std::string body);

  bool Start(WebRequestPump& pump);
  void Complete(int curlCode);        // the pump saw the transfer end
  // A 3xx reply with a location: follows it (true) or ends the request (false, error set).
  bool FollowRedirect(WebRequestPump& pump, const std::string& location);
  void Finish(std::string error);     // ends as a network error
  void NoteDelivered();               // tells a recorder of the reply
  void ReleaseTransfer();             // leaves the pump and frees the libcurl handle
  static size_t OnData(char* data, size_t size, size_t count, void* self);

  std::string method_;
  std::string url_;
  std::string current_;  // url_, or where the last redirect pointed
  std::string body_;
  int redirects_ = 0;
  std::chrono::steady_clock::time_point deadline_{};  // the total timeout spans every redirect
  // On a pump that delivers on the game clock: when the reply is due (game seconds) and the
  // order of sending, which orders replies due on the same frame.
  double due_ = 0;
  uint64_t sendOrder_ = 0;
  uint64_t seq_ = 0;  // the runtime's count of requests sent, from 1 (0: not sent through a pump)
  WebRequestPump* pump_ = nullptr;  // set while in flight
  void* easy_ = nullptr;            // the libcurl easy handle while in flight
  const Curl* curl_ = nullptr;      // the library it was made with
  std::optional<WebRequestSettings> limits_;
  size_t maxReplyBytes_ = 0;
  bool started_ = false;
  bool done_ = false;
  bool networkError_ = false;
  bool tooLarge_ = false;
  long responseCode_ = 0;
  std::string error_;
  std::vector<uint8_t> bytes_;
  mutable std::string text_;
  mutable bool textReady_ = false;
  std::vector<char> errorBuffer_;
};

// Drives the transfers of one runtime; the runtime polls it once per frame.
class WebRequestPump {
 public:
  WebRequestPump();
  ~WebRequestPump();  // requests still in flight end with a network error
  WebRequestPump(const WebRequestPump&) = delete;
  WebRequestPump& operator=(const WebRequestPump&) = delete;

  // Advances every transfer without blocking and marks finished requests done. On the game
  // clock, a request is marked done on the first poll at or after its due time, not before; if
  // its transfer has not ended by then, the poll waits for it in wall time (its own timeouts
  // still bound the wait).
  void Poll();
  // From now on, each request sent is due latencySeconds of clock() after it was sent.
  void DeliverOnGameClock(std::function<double()> clock, double latencySeconds);
  bool onGameClock() const { return static_cast<bool>(clock_); }
  // Requests in flight (those waiting for the pump to load libcurl included).
  size_t activeCount() const { return active_.size() + waiting_.size() + replaying_.size(); }

 private:
  friend class WebRequest;
  friend class Replay;
  bool Add(WebRequest* request, std::string* error);
  void Remove(WebRequest* request);
  void Plan(WebRequest* request);  // on the game clock: sets when it is due
  // One libcurl round; ended transfers complete at once, or (on the game clock, not yet due)
  // are kept in ended_ for their frame.
  void Perform();
  // Waits in wall time until request's transfer ends (then it completes) or it is done.
  void AwaitTransfer(WebRequest* request);

  void* multi_ = nullptr;  // the libcurl multi handle, made with the first transfer
  const Curl* curl_ = nullptr;  // the library it was made with
  std::vector<WebRequest*> active_;
  std::vector<WebRequest*> waiting_;  // sent before libcurl was loaded: started at the next poll
  std::function<double()> clock_;     // set: replies are delivered on this clock
  double latency_ = 0;
  uint64_t sent_ = 0;
  std::vector<std::pair<WebRequest*, int>> ended_;  // transfers over before their due time, and libcurl's result
  std::vector<WebRequest*> replaying_;  // in flight under a replay: answered from the recording
  uint64_t seq_ = 0;                    // requests sent
};

// url reduced to scheme://host[:port]/path: no credentials, query or fragment. For log lines.
std::string WebAddressForLog(std::string_view url);
// Whether a and b (absolute http(s) addresses) have the same scheme, host and port, with the
// scheme's default port filled in. False when either cannot be read.
bool SameOrigin(const std::string& a, const std::string& b);

}  // namespace engine
