// Stands in for a model header, which the scan allows.
