# Tests of the alien's dropview.
