# Tests: notices.
