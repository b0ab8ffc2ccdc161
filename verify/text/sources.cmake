# Texts: code page 936 and UTF-8, the system's own texts, CSV fields.
list(APPEND pv_verify_sources
  text/csv_field.cpp
  text/message_echo.cpp
  text/system_texts.cpp
  text/text_encoding.cpp
)
