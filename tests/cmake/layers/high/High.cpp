// Returns a fixed 2 and includes nothing from another layer.
int HighValue() { return 2; }
