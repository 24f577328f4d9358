# Tests: controller.
