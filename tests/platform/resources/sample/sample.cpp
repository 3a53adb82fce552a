// A library whose only content is its resource table.
extern "C" int vantor_resource_sample() { return 1; }
