#pragma once

// What QlPlugIn exports. The library is built with hidden symbols: only the entry points,
// CActiveMovieManager and RegisterAX are seen from outside, so that a plug-in's own
// DllGetClassObject, forwarding here, is never bound back to itself.

#if defined(QLPLUGIN_BUILD)
#define QLPLUGIN_API __attribute__((visibility("default")))
#else
#define QLPLUGIN_API
#endif
