// Addresses and keys that vary per deployment: the studio server and consent-region service
// base addresses, each brand's privacy-policy page, the store-page prefixes and the attribution
// key. Read once from the resource "VelmarInteractive/Shared/Endpoints"; the command line may
// override the two base addresses. The attribution key is a credential and is never logged.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/enums.hpp"

struct Endpoints {
  // Base addresses, without a trailing slash ("http://127.0.0.1:8765").
  std::string StudioServer = "http://127.0.0.1:8765";
  std::string RegionServer = "http://127.0.0.1:8766";
  // Privacy-policy page per brand, indexed by the Brands value.
  std::array<std::string, 4> PrivacyPolicy{};
  // Store-page prefixes; the bundle identifier or app id is appended.
  std::string GooglePlayPrefix = "https://play.google.com/store/apps/details?id=";
  std::string AmazonAppstorePrefix = "https://www.amazon.com/gp/mas/dl/android?p=";
  std::string AppStoreWebPrefix = "https://apps.apple.com/us/app/id";  // US storefront web page
  std::string AppStoreAppPrefix = "itms-apps://itunes.apple.com/app/id";  // the store app's own scheme
  std::string AttributionKey;  // 32 upper-case letters and digits; a credential

  // The loaded values: the resource on first use, with the defaults above for members it lacks.
  static Endpoints& Get();
  // Overrides a base address (command line). Only clean bases are taken (see CleanBase); a
  // trailing slash is dropped. Returns false, with an engine warning, for anything else.
  static bool SetStudioServer(const std::string& url);
  static bool SetRegionServer(const std::string& url);
  // url as a base address that request paths can be appended to: "http://" or "https://", a
  // host with an optional port 1..65535, an optional path; no control characters or spaces, no
  // query, fragment, user name or backslash. Trailing slashes are dropped. Nothing, with *why
  // (if given) set to a reason that is safe to print on one line, for anything else.
  static std::optional<std::string> CleanBase(const std::string& url, std::string* why = nullptr);
  // text with control characters shown as '?', cut to a length that fits one log line.
  static std::string Printable(const std::string& text);
  // The privacy-policy page of brand; empty for a value outside the enumeration.
  const std::string& PrivacyPolicyOf(VelmarInteractive::Shared::Brands brand) const;

  // Forgets the loaded values; the next Get() reads the resource again.
  static void ResetForTests();
};
