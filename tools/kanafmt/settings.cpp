#include "tools/kanafmt/settings.h"

#include "tools/kanafmt/fields.h"

settings settings_of(const options &o)
{
    settings s;
    const encoding_form *e = &encoding_form_of(o.enc);
    const width_rule width{o.width};
    s.input = {&o.files,       e, o.utf8, o.rdw, descriptor_form_of(o), {o.separator, o.header, o.utf8, &o.columns},
               o.record_length, static_cast<size_t>(o.max_record)};
    s.value = {e, o.utf8, o.fold, o.report, width};
    s.show = {e, o.dbcs, has_fields(o)};
    s.records = {o.show,         o.rdw,     static_cast<size_t>(o.max_record), o.separator, &o.fields,
                 !o.field_labels.empty(), o.named.get(), o.record_length,  o.fixed};
    s.framing = {descriptor_form_of(o), static_cast<size_t>(o.block_size), static_cast<size_t>(o.max_record), width,
                 &o.fields};
    s.report = {e, o.dbcs, o.report, o.report_all, o.header, o.fold, o.utf8, o.max_messages, has_fields(o), {}};
    const size_t choices = o.separator != 0 ? o.columns.size() : o.fields.size();
    for (size_t i = 0; i < choices; i++)
        s.report.labels.push_back(chosen_label(o, i));
    return s;
}

descriptor_form descriptor_form_of(const options &o)
{
    return {o.bdw, o.descriptor_data};
}
