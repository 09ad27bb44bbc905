#!/bin/sh
# Compiler launcher for the DLLs we ship: runs the win32-thread-model driver
# given first instead of the build's default driver that follows it.
#   win32_thread_model.sh <win32 driver> <default driver> <arguments...>
driver=$1
shift 2
exec "$driver" "$@"
