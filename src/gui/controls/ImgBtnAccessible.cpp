// The picture button's accessible: a widget accessible with the action "click".
#include "controls/ImgBtnAccessible.h"

#include <gtk/gtk-a11y.h>

#include "controls/ImgBtn.h"

namespace quendrix {

namespace {

constexpr char kClick[] = "click";

AtkObjectClass* parentClass = nullptr;

TImgBtn* buttonOf(gpointer accessible)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (widget == nullptr)
        return nullptr;
    return dynamic_cast<TImgBtn*>(Glib::wrap(widget));
}

void initialize(AtkObject* accessible, gpointer data)
{
    parentClass->initialize(accessible, data);
    accessible->role = ATK_ROLE_PUSH_BUTTON;
}

AtkStateSet* refStateSet(AtkObject* accessible)
{
    AtkStateSet* states = parentClass->ref_state_set(accessible);
    const TImgBtn* button = buttonOf(accessible);
    if (button != nullptr && button->Checkable()) {
        atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
        atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
        if (button->Checked()) {
            atk_state_set_add_state(states, ATK_STATE_CHECKED);
            atk_state_set_add_state(states, ATK_STATE_SELECTED);
        }
    }
    return states;
}

gboolean pressLater(gpointer accessible)
{
    if (TImgBtn* button = buttonOf(accessible))
        button->click();
    return G_SOURCE_REMOVE;
}

gboolean doAction(AtkAction* action, gint i)
{
    TImgBtn* button = buttonOf(action);
    if (i != 0 || button == nullptr || !button->get_mapped() || !button->is_sensitive())
        return FALSE;
    // Pressed from the main loop, after the caller has had its answer: the click may open a
    // modal box, which would otherwise hold the caller until the box closes. The checks run
    // again then, as a click arriving late would meet them.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, pressLater, g_object_ref(action), g_object_unref);
    return TRUE;
}

gint nActions(AtkAction*)
{
    return 1;
}

const gchar* actionName(AtkAction*, gint i)
{
    return i == 0 ? kClick : nullptr;
}

void actionInit(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = doAction;
    action->get_n_actions = nActions;
    action->get_name = actionName;
}

void classInit(gpointer klass, gpointer)
{
    parentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    auto* objectClass = ATK_OBJECT_CLASS(klass);
    objectClass->initialize = initialize;
    objectClass->ref_state_set = refStateSet;
}

}  // namespace

GType imgBtnAccessibleType()
{
    static const GType type = [] {
        GTypeQuery parent{};
        g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &parent);
        const GType registered = g_type_register_static_simple(
            GTK_TYPE_WIDGET_ACCESSIBLE, "QuendrixImgBtnAccessible", parent.class_size, classInit,
            parent.instance_size, nullptr, GTypeFlags{});
        const GInterfaceInfo action{actionInit, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_ACTION, &action);
        return registered;
    }();
    return type;
}

}  // namespace quendrix
