// Stands in for the interface header.
