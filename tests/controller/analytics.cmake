# Tests: analytics.
