#include "support/encoding_names.h"

const char *encoding_name(kana_encoding e)
{
    return e == kana_encoding::ebcdic ? "EBCDIC" : e == kana_encoding::euc_jp ? "EUC-JP" : "Shift-JIS";
}

const char *encoding_option(kana_encoding e)
{
    return e == kana_encoding::ebcdic ? "ebcdic" : e == kana_encoding::euc_jp ? "euc-jp" : "sjis";
}

bool encoding_of_option(std::string_view name, kana_encoding *e)
{
    if (name == "sjis" || name == "shift-jis")
        *e = kana_encoding::sjis;
    else if (name == "euc-jp" || name == "euc")
        *e = kana_encoding::euc_jp;
    else if (name == "ebcdic")
        *e = kana_encoding::ebcdic;
    else
        return false;
    return true;
}
