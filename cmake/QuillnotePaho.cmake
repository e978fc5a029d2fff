# Paho MQTT C++ (Debian: libpaho-mqttpp-dev), for the MQTT example and the benchmarks: a macro,
# since the imported target belongs to the directory that looks it up. Sets PahoMqttCpp_FOUND.
# Paho's package config stops the configure step when the C library's headers or OpenSSL's
# development files are missing, so those are checked first.
macro(quillnote_find_paho)
  find_path(QUILLNOTE_PAHO_C_INCLUDE_DIR MQTTAsync.h)
  find_package(OpenSSL QUIET)
  if(QUILLNOTE_PAHO_C_INCLUDE_DIR AND OpenSSL_FOUND)
    find_package(PahoMqttCpp CONFIG QUIET)
  endif()
endmacro()
