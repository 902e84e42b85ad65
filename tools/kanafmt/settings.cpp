#include "tools/kanafmt/settings.h"

settings settings_of(const options &o)
{
    settings s;
    const encoding_form *e = &encoding_form_of(o.enc);
    const width_rule width{o.width};
    s.value = {e, o.utf8, o.fold, o.report, width};
    s.show = {e, o.dbcs, has_fields(o)};
    s.framing = {descriptor_form_of(o), static_cast<size_t>(o.block_size), static_cast<size_t>(o.max_record), width,
                 &o.fields};
    return s;
}

descriptor_form descriptor_form_of(const options &o)
{
    return {o.bdw, o.descriptor_data};
}
