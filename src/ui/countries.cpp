// SPDX-License-Identifier: GPL-3.0-or-later
// countries.cpp -- the country table, searched by halves
#include "ui/countries.h"

#include <cstring>

// Country codes sit in strict strcmp order, and a binary search over them turns a code into its
// position, which is also its flag's cell. A new code must go in at its sorted place, with
// COUNTRY_COUNT raised and the flag sheet shifted to match. Four chars hold three letters and the
// terminator; "LAN" stands between "LA" and "LB" because a prefix sorts first.
const char COUNTRY_CODES[COUNTRY_COUNT][4] = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN",  "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ",
    "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI",  "BJ", "BL", "BM", "BN", "BO", "BR", "BS", "BT", "BV",
    "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG",  "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CR", "CS",
    "CU", "CV", "CX", "CY", "CZ", "DE", "DJ", "DK",  "DM", "DO", "DZ", "EC", "EE", "EG", "EH", "ER", "ES",
    "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "FX",  "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL",
    "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU",  "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU", "ID",
    "IE", "IL", "IN", "IO", "IQ", "IR", "IS", "IT",  "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM",
    "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LAN", "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV",
    "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH",  "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS",
    "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA",  "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR",
    "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH",  "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY",
    "QA", "RE", "RO", "RS", "RU", "RW", "SA", "SB",  "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL",
    "SM", "SN", "SO", "SR", "ST", "SV", "SY", "SZ",  "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM",
    "TN", "TO", "TP", "TR", "TT", "TV", "TW", "TZ",  "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE",
    "VG", "VI", "VN", "VU", "WF", "WS", "XT", "YE",  "YT", "YU", "ZA", "ZM", "ZW",
};

// The match is exact and sensitive to case: "us" sorts after every entry and gives -1, as does an
// empty string, which sorts before them all.
int country_index(const char* code) {
    int low = 0, high = COUNTRY_COUNT - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int order = strcmp(COUNTRY_CODES[mid], code);
        if (order == 0) return mid;
        // The first probe is (0 + 250) / 2 = 125, "LA". For "LAN" the order is negative, so `low`
        // becomes 126.
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}
