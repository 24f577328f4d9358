# Tests of the alien's scene.
