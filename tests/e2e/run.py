"""Runs every end-to-end module (test_*.py) here, or the ones named on the command line."""

import os
import sys
import unittest

if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        print("no X display: run through ./scripts/test, which starts one")
        sys.exit(77)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    loader = unittest.TestLoader()
    suite = (loader.loadTestsFromNames(sys.argv[1:]) if len(sys.argv) > 1
             else loader.discover(here, pattern="test_*.py"))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
