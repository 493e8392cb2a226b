// Addresses and keys that vary per deployment: the studio server and consent-region service
// base addresses, each brand's privacy-policy page, the store-page prefixes and the attribution
// key. Read once from the resource "VelmarInteractive/Shared/Endpoints"; the command line may
// override the two base addresses. The attribution key is a credential and is never logged.
#pragma once

#include <array>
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
  // Overrides a base address (command line). Only http and https addresses are taken; a trailing
  // slash is dropped. Returns false, with an engine warning, for anything else.
  static bool SetStudioServer(const std::string& url);
  static bool SetRegionServer(const std::string& url);
  // The privacy-policy page of brand; empty for a value outside the enumeration.
  const std::string& PrivacyPolicyOf(VelmarInteractive::Shared::Brands brand) const;

  // Forgets the loaded values; the next Get() reads the resource again.
  static void ResetForTests();
};
