# Tests of the alien's fullscreen.
