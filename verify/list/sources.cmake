# The list: its rows and their statuses, and the import that fills it.
list(APPEND pv_verify_sources
  list/anonymity.cpp
  list/free_heap.cpp
  list/import_memory.cpp
  list/import_splitter.cpp
  list/list_edit.cpp
  list/list_encoding.cpp
  list/list_tidy.cpp
  list/proxy_findings.cpp
  list/proxy_import.cpp
  list/proxy_look_up.cpp
  list/row_status.cpp
  list/row_store.cpp
)
