#include "platform/AccessKeys.h"

#include "platform/X11Desktop.h"

#include <QKeyEvent>
#include <memory>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {
QChar latinLetter(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z ? QChar(key) : QChar(); }

struct ContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// The user's keymap as the X server has it now, with every layout (group) in it. Read afresh
// each time: it is asked for only at an access key, and the user may have switched layouts.
std::unique_ptr<xkb_keymap, KeymapFree> currentKeymap() {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                    XKB_X11_MIN_MINOR_XKB_VERSION,
                                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                                                    nullptr, nullptr, nullptr))
        return nullptr;
    const std::unique_ptr<xkb_context, ContextFree> context(
        xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                       XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (!context || device < 0)
        return nullptr;
    return std::unique_ptr<xkb_keymap, KeymapFree>(xkb_x11_keymap_new_from_device(
        context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
}
} // namespace

QChar accessLetterOf(const QKeyEvent* event) {
    if (QChar letter = latinLetter(event->key()); !letter.isNull())
        return letter;
    // The same key's meaning in each of the user's layouts, unshifted, as menu bars match
    // their access keys: the first Latin letter among them.
    const auto keycode = static_cast<xkb_keycode_t>(event->nativeScanCode());
    const auto keymap = keycode != 0 ? currentKeymap() : nullptr;
    if (!keymap)
        return QChar();
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap.get(), keycode);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const xkb_keysym_t* symbols = nullptr;
        const int count =
            xkb_keymap_key_get_syms_by_level(keymap.get(), keycode, layout, 0, &symbols);
        for (int i = 0; i < count; ++i) {
            const uint32_t character = xkb_keysym_to_utf32(xkb_keysym_to_upper(symbols[i]));
            if (character < 0x80)
                if (QChar letter = latinLetter(static_cast<int>(character)); !letter.isNull())
                    return letter;
        }
    }
    return QChar();
}
