// Holds the compiled-in resources (schema, pictures); nothing to call.
int kelvraResourcesLinked = 1;
