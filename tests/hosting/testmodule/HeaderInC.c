/* The module interface's header is plain C: a bundle written in C builds against it, with the
 * record layout checked by the C compiler as well. */
#include "hosting/module/DorvelSdk.h"

int dorvelTestHeaderRecordSize(void) { return (int)sizeof(DorvelSdkParameterInfo); }
