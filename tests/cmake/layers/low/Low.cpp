// Returns a fixed 1 and includes nothing from another layer.
int LowValue() { return 1; }
