#ifndef MAVIK_CONFIG_SHUTDOWN_H_
#define MAVIK_CONFIG_SHUTDOWN_H_

#include "program/program.h"

namespace mavik {

/// The exit procedure: logs the end, shows bye.echo, runs bye.command, logs
/// the closing lines and empties the store.
void ConfigShutdown(Program& program);

}  // namespace mavik

#endif  // MAVIK_CONFIG_SHUTDOWN_H_
