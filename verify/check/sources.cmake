# One check: the probe, the tests of its reply, what a judge and the databases tell of a working
# proxy, and why a check ended as it did.
list(APPEND pv_verify_sources
  check/anonymity_grade.cpp
  check/check_reason.cpp
  check/geo_database.cpp
  check/ip_address.cpp
  check/judge_reply.cpp
  check/judge_verdict.cpp
  check/marker_search.cpp
  check/probe_settings.cpp
  check/reply_tests.cpp
)
