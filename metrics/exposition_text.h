#ifndef MAVIK_METRICS_EXPOSITION_TEXT_H_
#define MAVIK_METRICS_EXPOSITION_TEXT_H_

#include <prometheus/metric_family.h>

#include <string>
#include <vector>

namespace mavik {

// The text exposition format is made by prometheus-cpp's serializer, which
// lives in a module of its own (exposition_module.cc, built as
// mavik-metrics.so) that is loaded only when a configuration asks for
// metrics: a waiter without the key maps no metrics library at all. The
// families themselves are prometheus-cpp's plain structs, which need no
// library.

inline constexpr const char* kExpositionModule = "mavik-metrics.so";
inline constexpr const char* kExpositionFunction = "mavik_exposition_text";

/// The module's one function: the families as exposition text, into out.
using ExpositionTextFunction = void (*)(const std::vector<prometheus::MetricFamily>& families,
                                        std::string& out);

}  // namespace mavik

#endif  // MAVIK_METRICS_EXPOSITION_TEXT_H_
