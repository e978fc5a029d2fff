# The messaging clients that the transport examples and the benchmarks use. Macros, since an
# imported target belongs to the directory that looks it up (and the ones below it).

# Paho MQTT C++ (Debian: libpaho-mqttpp-dev). Sets PahoMqttCpp_FOUND. Paho's package config
# stops the configure step when the C library's headers or OpenSSL's development files are
# missing, so those are checked first.
macro(quillnote_find_paho)
  find_path(QUILLNOTE_PAHO_C_INCLUDE_DIR MQTTAsync.h)
  find_package(OpenSSL QUIET)
  if(QUILLNOTE_PAHO_C_INCLUDE_DIR AND OpenSSL_FOUND)
    find_package(PahoMqttCpp CONFIG QUIET)
  endif()
endmacro()

# The NATS C client (Debian: libnats-dev), through pkg-config: sets QUILLNOTE_NATS_FOUND and the
# target PkgConfig::QUILLNOTE_NATS. Not through its CMake package, which is broken on Debian 12:
# cnats-config.cmake also imports cnats::nats_static and names a libnats_static.a that the
# package does not install, so find_package(cnats) fails.
macro(quillnote_find_nats)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(QUILLNOTE_NATS QUIET IMPORTED_TARGET libnats)
  endif()
endmacro()

# cpp-httplib (Debian: libcpp-httplib-dev, a compiled library), through pkg-config: sets
# QUILLNOTE_HTTPLIB_FOUND and the target PkgConfig::QUILLNOTE_HTTPLIB.
macro(quillnote_find_httplib)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(QUILLNOTE_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
endmacro()
