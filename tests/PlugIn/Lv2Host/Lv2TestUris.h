#pragma once

// The LV2 plug-ins the tests use: two of mda-lv2 (scripts/install-deps installs it) and those of
// the tests' own bundle (TestBundle/).

namespace lv2test
{
inline const char kJx10[] = "http://drobilla.net/plugins/mda/JX10";
inline const char kDelay[] = "http://drobilla.net/plugins/mda/Delay";
inline const char kGain[] = "urn:morvane-test:lv2:gain";
inline const char kNeedsMore[] = "urn:morvane-test:lv2:needs-more";
inline const char kReverse[] = "urn:morvane-test:lv2:reverse";
inline const char kCarrier[] = "urn:morvane-test:lv2:carrier";
}  // namespace lv2test
