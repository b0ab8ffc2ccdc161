# The run: its state, control, dispatcher, check tasks, progress and thread budget.
list(APPEND pv_verify_sources
  run/check_steps.cpp
  run/check_task.cpp
  run/descriptor_budget.cpp
  run/dispatcher.cpp
  run/probe_fetch.cpp
  run/proxy_inquiry.cpp
  run/run_control.cpp
  run/run_progress.cpp
  run/run_session.cpp
  run/serial_worker.cpp
  run/standby_thread.cpp
  run/thread_count.cpp
  run/time_left.cpp
  run/transfer_checks.cpp
)
