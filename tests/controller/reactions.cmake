# Tests: reactions.
