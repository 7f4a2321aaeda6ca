// WebView2.h includes "EventToken.h"; mingw-w64 ships it as eventtoken.h, and file names
// are case-sensitive on the build machine.
#include <eventtoken.h>
