# A plain mingw-w64 cross toolchain, as a host's own build would have it;
# nothing of the library's build.  -DCONSUMER_ARCH=i686|x86_64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${CONSUMER_ARCH})
set(CMAKE_C_COMPILER ${CONSUMER_ARCH}-w64-mingw32-gcc)
set(CMAKE_RC_COMPILER ${CONSUMER_ARCH}-w64-mingw32-windres)
