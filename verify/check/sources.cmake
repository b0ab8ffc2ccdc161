# One check: the probe, the marker in the reply, and why a check ended as it did.
list(APPEND pv_verify_sources
  check/check_reason.cpp
  check/marker_search.cpp
  check/probe_settings.cpp
)
