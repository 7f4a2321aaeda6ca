// Boost.URL compiled into the Windows build from its single-source form (Debian's
// libboost_url is a Linux library).
#include <boost/url/src.hpp>
