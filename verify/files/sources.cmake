# Files: the trust rule, the result file, descriptors and limits of the process.
list(APPEND pv_verify_sources
  files/file_size_signal.cpp
  files/file_trust.cpp
  files/lock_patience.cpp
  files/open_file_limit.cpp
  files/result_file.cpp
  files/standard_descriptors.cpp
  files/trusted_place.cpp
  files/write_whole.cpp
)
