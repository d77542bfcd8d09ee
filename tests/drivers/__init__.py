"""One driver for each outside program the tests run."""
