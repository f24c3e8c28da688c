// The module loaded with the metrics key: prometheus-cpp's serializer, so
// that only a waiter serving metrics maps its library.

#include <prometheus/text_serializer.h>

#include <type_traits>

#include "metrics/exposition_text.h"

extern "C" __attribute__((visibility("default"))) void mavik_exposition_text(
    const std::vector<prometheus::MetricFamily>& families, std::string& out) {
  out = prometheus::TextSerializer().Serialize(families);
}

namespace mavik {
// Checked here, where the function is made, against what the loader calls.
static_assert(std::is_same_v<decltype(&mavik_exposition_text), ExpositionTextFunction>);
}  // namespace mavik
