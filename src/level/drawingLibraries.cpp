// cairo and libpng are loaded the first time the program calls one of their functions, not when
// it starts: a command that draws nothing (check, info, fmt, show, diff without a picture) never
// loads them nor the twenty libraries cairo brings, which would cost it more than its own work.
// This unit defines every function of theirs that the level library and the tool call, as
// cairo.h and png.h declare it, and forwards it to the library; a program that links the
// libraries itself (a test) gets the same functions. The first call of a library's functions
// loads it and finds all of them, and throws std::runtime_error ("cannot draw: REASON") when the
// library or one of the functions cannot be found; once it is loaded they never throw.
#include <cairo.h>
#include <dlfcn.h>
#include <png.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// Each list names a function with its parameters and the arguments that pass them on, exactly
// as the library's header declares it: a definition that differs does not compile.
#define QUELLON_CAIRO_FUNCTIONS(F)                                                                \
  F(cairo_arc, (cairo_t * cr, double xc, double yc, double radius, double angle1, double angle2), \
    (cr, xc, yc, radius, angle1, angle2))                                                         \
  F(cairo_clip, (cairo_t * cr), (cr))                                                             \
  F(cairo_close_path, (cairo_t * cr), (cr))                                                       \
  F(cairo_create, (cairo_surface_t * target), (target))                                           \
  F(cairo_destroy, (cairo_t * cr), (cr))                                                          \
  F(cairo_fill, (cairo_t * cr), (cr))                                                             \
  F(cairo_fill_preserve, (cairo_t * cr), (cr))                                                    \
  F(cairo_get_source, (cairo_t * cr), (cr))                                                       \
  F(cairo_image_surface_create, (cairo_format_t format, int width, int height),                   \
    (format, width, height))                                                                      \
  F(cairo_image_surface_create_from_png_stream, (cairo_read_func_t read, void* closure),          \
    (read, closure))                                                                              \
  F(cairo_image_surface_get_data, (cairo_surface_t * surface), (surface))                         \
  F(cairo_image_surface_get_format, (cairo_surface_t * surface), (surface))                       \
  F(cairo_image_surface_get_height, (cairo_surface_t * surface), (surface))                       \
  F(cairo_image_surface_get_stride, (cairo_surface_t * surface), (surface))                       \
  F(cairo_image_surface_get_width, (cairo_surface_t * surface), (surface))                        \
  F(cairo_new_path, (cairo_t * cr), (cr))                                                         \
  F(cairo_paint, (cairo_t * cr), (cr))                                                            \
  F(cairo_paint_with_alpha, (cairo_t * cr, double alpha), (cr, alpha))                            \
  F(cairo_pattern_set_extend, (cairo_pattern_t * pattern, cairo_extend_t extend),                 \
    (pattern, extend))                                                                            \
  F(cairo_pattern_set_filter, (cairo_pattern_t * pattern, cairo_filter_t filter),                 \
    (pattern, filter))                                                                            \
  F(cairo_pop_group_to_source, (cairo_t * cr), (cr))                                              \
  F(cairo_push_group, (cairo_t * cr), (cr))                                                       \
  F(cairo_rectangle, (cairo_t * cr, double x, double y, double width, double height),             \
    (cr, x, y, width, height))                                                                    \
  F(cairo_restore, (cairo_t * cr), (cr))                                                          \
  F(cairo_save, (cairo_t * cr), (cr))                                                             \
  F(cairo_scale, (cairo_t * cr, double sx, double sy), (cr, sx, sy))                              \
  F(cairo_set_line_join, (cairo_t * cr, cairo_line_join_t join), (cr, join))                      \
  F(cairo_set_line_width, (cairo_t * cr, double width), (cr, width))                              \
  F(cairo_set_operator, (cairo_t * cr, cairo_operator_t op), (cr, op))                            \
  F(cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue),                  \
    (cr, red, green, blue))                                                                       \
  F(cairo_set_source_surface, (cairo_t * cr, cairo_surface_t * surface, double x, double y),      \
    (cr, surface, x, y))                                                                          \
  F(cairo_status, (cairo_t * cr), (cr))                                                           \
  F(cairo_status_to_string, (cairo_status_t status), (status))                                    \
  F(cairo_stroke, (cairo_t * cr), (cr))                                                           \
  F(cairo_surface_destroy, (cairo_surface_t * surface), (surface))                                \
  F(cairo_surface_flush, (cairo_surface_t * surface), (surface))                                  \
  F(cairo_surface_mark_dirty, (cairo_surface_t * surface), (surface))                             \
  F(cairo_surface_status, (cairo_surface_t * surface), (surface))                                 \
  F(cairo_translate, (cairo_t * cr, double tx, double ty), (cr, tx, ty))

// png_error is defined on its own: it never returns.
#define QUELLON_PNG_FUNCTIONS(F)                                                                  \
  F(png_create_read_struct,                                                                       \
    (png_const_charp version, png_voidp errorData, png_error_ptr error, png_error_ptr warning),   \
    (version, errorData, error, warning))                                                         \
  F(png_destroy_read_struct, (png_structpp png, png_infopp info, png_infopp endInfo),             \
    (png, info, endInfo))                                                                         \
  F(png_get_error_ptr, (png_const_structrp png), (png))                                           \
  F(png_get_IHDR,                                                                                 \
    (png_const_structrp png, png_const_inforp info, png_uint_32 * width, png_uint_32 * height,    \
     int* depth, int* colourType, int* interlace, int* compression, int* filter),                 \
    (png, info, width, height, depth, colourType, interlace, compression, filter))                \
  F(png_get_valid, (png_const_structrp png, png_const_inforp info, png_uint_32 flag),             \
    (png, info, flag))                                                                            \
  F(png_read_end, (png_structrp png, png_inforp info), (png, info))                               \
  F(png_read_image, (png_structrp png, png_bytepp image), (png, image))                           \
  F(png_read_info, (png_structrp png, png_inforp info), (png, info))                              \
  F(png_read_update_info, (png_structrp png, png_inforp info), (png, info))                       \
  F(png_set_expand_gray_1_2_4_to_8, (png_structrp png), (png))                                    \
  F(png_set_filler, (png_structrp png, png_uint_32 filler, int flags), (png, filler, flags))      \
  F(png_set_gray_to_rgb, (png_structrp png), (png))                                               \
  F(png_set_interlace_handling, (png_structrp png), (png))                                        \
  F(png_set_packing, (png_structrp png), (png))                                                   \
  F(png_set_palette_to_rgb, (png_structrp png), (png))                                            \
  F(png_set_read_fn, (png_structrp png, png_voidp io, png_rw_ptr read), (png, io, read))          \
  F(png_set_read_user_transform_fn, (png_structrp png, png_user_transform_ptr transform),         \
    (png, transform))                                                                             \
  F(png_set_strip_16, (png_structrp png), (png))                                                  \
  F(png_set_tRNS_to_alpha, (png_structrp png), (png))                                             \
  F(png_create_info_struct, (png_const_structrp png), (png))                                      \
  F(png_create_write_struct,                                                                      \
    (png_const_charp version, png_voidp errorData, png_error_ptr error, png_error_ptr warning),   \
    (version, errorData, error, warning))                                                         \
  F(png_destroy_write_struct, (png_structpp png, png_infopp info), (png, info))                   \
  F(png_get_io_ptr, (png_const_structrp png), (png))                                              \
  F(png_set_IHDR,                                                                                 \
    (png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int depth,   \
     int colourType, int interlace, int compression, int filter),                                 \
    (png, info, width, height, depth, colourType, interlace, compression, filter))                \
  F(png_set_compression_level, (png_structrp png, int level), (png, level))                       \
  F(png_set_filter, (png_structrp png, int method, int filters), (png, method, filters))          \
  F(png_set_longjmp_fn, (png_structrp png, png_longjmp_ptr jump, size_t size), (png, jump, size)) \
  F(png_set_write_fn, (png_structrp png, png_voidp io, png_rw_ptr write, png_flush_ptr flush),    \
    (png, io, write, flush))                                                                      \
  F(png_write_end, (png_structrp png, png_inforp info), (png, info))                              \
  F(png_write_info, (png_structrp png, png_const_inforp info), (png, info))                       \
  F(png_write_row, (png_structrp png, png_const_bytep row), (png, row))

namespace {

// The # operator turns its argument into text without expanding it first, so on its own this macro
// would make "PNG_LIBPNG_VER_SONUM" out of that name rather than out of the number behind it.
#define QUELLON_STRING(x) #x
// The extra level gives the preprocessor the chance to expand x before QUELLON_STRING quotes it.
// Use this one for a macro whose value is wanted.
#define QUELLON_EXPAND_STRING(x) QUELLON_STRING(x)
// The names the dynamic loader knows them by: cairo's has been libcairo.so.2 since cairo 1.0;
// libpng's follows its version, as png.h gives it.
constexpr const char* CairoLibrary = "libcairo.so.2";
constexpr const char* PngLibrary = "libpng" QUELLON_EXPAND_STRING(
    PNG_LIBPNG_VER_DLLNUM) ".so." QUELLON_EXPAND_STRING(PNG_LIBPNG_VER_SONUM);

// Left without a definition on purpose: a type that is not a plain function pointer matches no
// specialisation, and the forwarder that asks for its result type does not compile.
template <typename Function>
struct ResultOf;
// Takes a function pointer type apart to name its result. For cairo_create the type is cairo_t*
// (*)(cairo_surface_t*), so Type is cairo_t*. The lists give parameters and arguments but no
// result type; QUELLON_FORWARD gets it from here, and so from the header.
template <typename Result, typename... Parameters>
struct ResultOf<Result (*)(Parameters...)> {
  using Type = Result;
};

// Returns a handle that is never null, or throws. RTLD_LAZY puts off binding the functions the
// library itself calls until they are used, and RTLD_LOCAL keeps its symbols out of the lookups of
// objects loaded later, so its functions are reached here through the handle.
void* openLibrary(const char* name) {
  // Not closed: its functions stay in use until the program ends.
  void* handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror describes the latest failure and clears it as it is read, so it is called once,
    // straight after dlopen, and its answer is kept for both the test and the message.
    const char* reason = ::dlerror();
    // The text is copied into the exception, since the loader may reuse its own buffer at a later
    // call. Without a reason from the loader, the message falls back to one such as "cannot draw:
    // libcairo.so.2 cannot be loaded".
    throw std::runtime_error(
        std::string("cannot draw: ") +
        (reason != nullptr ? reason : std::string(name) + " cannot be loaded"));
  }
  return handle;
}

// The function `name` of the library `handle`, as the header declares it.
template <typename Function>
Function find(void* handle, const char* library, const char* name) {
  // The search starts from the handle, not from the whole program: this unit defines functions of
  // the very same names, and a program-wide search could find the forwarder, which would then call
  // itself without end.
  void* address = ::dlsym(handle, name);
  // One missing name fails the whole load, even when the caller wanted another function, so a
  // table is either complete or not there at all. For cairo_arc the message would be "cannot draw:
  // libcairo.so.2 has no cairo_arc".
  if (address == nullptr)
    throw std::runtime_error(std::string("cannot draw: ") + library + " has no " + name);
  // dlsym gives a bare address and checks no signature. The type comes only from the template
  // argument, which QUELLON_FIND takes from the header's declaration.
  return reinterpret_cast<Function>(address);
}

// One pointer per function of the cairo list, each named as the function it points to. The members
// have no initial value; a table may be used only after cairo() has filled it.
struct CairoFunctions {
// For cairo_arc this gives "decltype(&::cairo_arc) cairo_arc;". The leading :: makes the type come
// from the header's function and not from the member of the same name being declared. The
// parameters and arguments are not used here.
#define QUELLON_MEMBER(name, parameters, arguments) decltype(&::name) name;
  QUELLON_CAIRO_FUNCTIONS(QUELLON_MEMBER)
};

// Built like CairoFunctions, with png_error added by hand because the list leaves it out.
struct PngFunctions {
  QUELLON_PNG_FUNCTIONS(QUELLON_MEMBER)
  decltype(&::png_error) png_error;
#undef QUELLON_MEMBER
};

// Expands only where locals named `functions`, `handle` and `library` are in scope, as in the two
// lambdas below. The same name serves as the member to fill, the declaration that gives its type
// and, quoted, the symbol to look up.
#define QUELLON_FIND(name, parameters, arguments) \
  functions.name = find<decltype(&::name)>(handle, library, #name);

// Loaded at the first call; a load that throws is tried again at the next one.
const CairoFunctions& cairo() {
  // The language runs the initialiser of a local static once, even when several threads arrive
  // together, and counts it as done only when it returns. A throw from openLibrary or find
  // therefore leaves no half-filled table behind, and later calls cost little more than a check
  // that it is ready.
  static const CairoFunctions loaded = [] {
    const char* const library = CairoLibrary;
    // A lookup that throws after this leaves the library open. The next attempt opens it again,
    // and the loader then hands back the library already loaded.
    void* const handle = openLibrary(library);
    CairoFunctions functions;
    // Goes through the same list that declared the members, so none is left without a value.
    QUELLON_CAIRO_FUNCTIONS(QUELLON_FIND)
    return functions;
  }();
  return loaded;
}

// Kept apart from cairo() so that a command calling only libpng's functions does not open cairo.
const PngFunctions& png() {
  static const PngFunctions loaded = [] {
    const char* const library = PngLibrary;
    void* const handle = openLibrary(library);
    PngFunctions functions;
    // png_error is looked up on its own after the list. Its two empty arguments fill the places of
    // the parameters and arguments, which QUELLON_FIND ignores.
    QUELLON_PNG_FUNCTIONS(QUELLON_FIND)
    QUELLON_FIND(png_error, , )
    return functions;
  }();
  return loaded;
}
#undef QUELLON_FIND

}  // namespace

// For cairo_scale this defines a function taking (cairo_t * cr, double sx, double sy) that returns
// ::cairo().cairo_scale(cr, sx, sy); returning a void call is allowed in a void function. The ::
// before the accessor is needed because many libpng parameters are called `png` and would hide the
// function png(). The body must hold no object with a destructor, since a libpng error may longjmp
// straight across it.
#define QUELLON_FORWARD(library, name, parameters, arguments)    \
  extern "C" ResultOf<decltype(&::name)>::Type name parameters { \
    return ::library().name arguments;                           \
  }
// The lists call their macro with three arguments, while QUELLON_FORWARD also needs the accessor
// of the table; these two wrappers supply it. Each parenthesised parameter list counts as a single
// argument, despite its commas.
#define QUELLON_FORWARD_CAIRO(name, parameters, arguments) \
  QUELLON_FORWARD(cairo, name, parameters, arguments)
#define QUELLON_FORWARD_PNG(name, parameters, arguments) \
  QUELLON_FORWARD(png, name, parameters, arguments)
// These definitions stand outside the unnamed namespace, which would hide them from the other
// units whose calls they must answer. A new function needs only an entry in its list: the member,
// the lookup and the forwarder all follow from it.
QUELLON_CAIRO_FUNCTIONS(QUELLON_FORWARD_CAIRO)
QUELLON_PNG_FUNCTIONS(QUELLON_FORWARD_PNG)

extern "C" void png_error(png_const_structrp png, png_const_charp message) {
  ::png().png_error(png, message);
  // libpng's png_error leaves through the handler's longjmp.
  std::abort();
}
