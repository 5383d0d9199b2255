// The initial-atom table: the built-in atoms in pointer order (atom k is 0x100 + 2k).
// The pointers of NIL .. SPECIAL, BODY, UNDEFINED, QUOTE, RETURN, SYSTEM, DRIVER, BREAK and
// the error atoms are fixed; the rest keep this order forever, because images store the
// pointers and function cells derive from them. Append nothing: the table is complete.
#pragma once
#include <string_view>

#include "memory/object_model.h"

namespace seglisp {

enum class AtomKind : uint8_t { Fixed, Primitive, Special, Variable, Error };

struct InitialAtom {
  const char* name;
  AtomKind kind;
};
inline constexpr InitialAtom kInitialAtoms[kBuiltinAtomCount] = {
    {"NIL", AtomKind::Fixed},                    // 0x100
    {"T", AtomKind::Fixed},                      // 0x102
    {"LAMBDA", AtomKind::Fixed},                 // 0x104
    {"NLAMBDA", AtomKind::Fixed},                // 0x106
    {"MACRO", AtomKind::Fixed},                  // 0x108
    {"SPECIAL", AtomKind::Fixed},                // 0x10A
    {"RECLAIM", AtomKind::Primitive},            // 0x10C
    {"ALLOCATE", AtomKind::Primitive},           // 0x10E
    {"*FREE-LIST*", AtomKind::Variable},         // 0x110
    {"*GCSTAT*", AtomKind::Variable},            // 0x112
    {"*GCHOOK*", AtomKind::Variable},            // 0x114
    {"SAVE", AtomKind::Primitive},               // 0x116
    {"LOAD", AtomKind::Primitive},               // 0x118
    {"*LOAD-VERBOSE*", AtomKind::Variable},      // 0x11A
    {"LOCATION", AtomKind::Primitive},           // 0x11C
    {"CSMEMORY", AtomKind::Primitive},           // 0x11E
    {"DSMEMORY", AtomKind::Primitive},           // 0x120
    {"MEMORY", AtomKind::Primitive},             // 0x122
    {"PORTIO", AtomKind::Primitive},             // 0x124
    {"REGISTER", AtomKind::Primitive},           // 0x126
    {"INTERRUPT", AtomKind::Primitive},          // 0x128
    {"BINARY-LOAD", AtomKind::Primitive},        // 0x12A
    {"SNAPSHOT", AtomKind::Primitive},           // 0x12C
    {"GETSET", AtomKind::Primitive},             // 0x12E
    {"TIME", AtomKind::Primitive},               // 0x130
    {"TONE", AtomKind::Primitive},               // 0x132
    {"CURSOR-LINES", AtomKind::Primitive},       // 0x134
    {"EVAL", AtomKind::Primitive},               // 0x136
    {"APPLY", AtomKind::Primitive},              // 0x138
    {"FUNCALL", AtomKind::Primitive},            // 0x13A
    {"*THROW-TAG*", AtomKind::Variable},         // 0x13C
    {"*INTERRUPT-HOOK*", AtomKind::Variable},    // 0x13E
    {"COMMENT", AtomKind::Special},              // 0x140
    {"COND", AtomKind::Special},                 // 0x142
    {"LOOP", AtomKind::Special},                 // 0x144
    {"PROGN", AtomKind::Special},                // 0x146
    {"PROG1", AtomKind::Special},                // 0x148
    {"IF", AtomKind::Special},                   // 0x14A
    {"AND", AtomKind::Special},                  // 0x14C
    {"OR", AtomKind::Special},                   // 0x14E
    {"SETQ", AtomKind::Special},                 // 0x150
    {"PSETQ", AtomKind::Special},                // 0x152
    {"POP", AtomKind::Special},                  // 0x154
    {"PUSH", AtomKind::Special},                 // 0x156
    {"INCQ", AtomKind::Special},                 // 0x158
    {"DECQ", AtomKind::Special},                 // 0x15A
    {"CATCH", AtomKind::Special},                // 0x15C
    {"UNWIND-PROTECT", AtomKind::Special},       // 0x15E
    {"DEFUN", AtomKind::Special},                // 0x160
    {"DEFMACRO", AtomKind::Special},             // 0x162
    {"THROW", AtomKind::Primitive},              // 0x164
    {"GETD", AtomKind::Primitive},               // 0x166
    {"PUTD", AtomKind::Primitive},               // 0x168
    {"MOVD", AtomKind::Primitive},               // 0x16A
    {"REMD", AtomKind::Primitive},               // 0x16C
    {"NEW-CODE-SPACE", AtomKind::Primitive},     // 0x16E
    {"*CONDENSE*", AtomKind::Variable},          // 0x170
    {"MAPCAR", AtomKind::Primitive},             // 0x172
    {"MAPLIST", AtomKind::Primitive},            // 0x174
    {"MAPCAN", AtomKind::Primitive},             // 0x176
    {"MAPCON", AtomKind::Primitive},             // 0x178
    {"MAPC", AtomKind::Primitive},               // 0x17A
    {"MAPL", AtomKind::Primitive},               // 0x17C
    {"SOME", AtomKind::Primitive},               // 0x17E
    {"NOTANY", AtomKind::Primitive},             // 0x180
    {"EVERY", AtomKind::Primitive},              // 0x182
    {"NOTEVERY", AtomKind::Primitive},           // 0x184
    {"REDUCE", AtomKind::Primitive},             // 0x186
    {"MACROEXPAND-1", AtomKind::Primitive},      // 0x188
    {"MACROEXPAND", AtomKind::Primitive},        // 0x18A
    {"CONSOLE-BREAK", AtomKind::Primitive},      // 0x18C
    {"RESTART", AtomKind::Primitive},            // 0x18E
    {"EXECUTE", AtomKind::Primitive},            // 0x190
    {"++", AtomKind::Variable},                  // 0x192
    {"+++", AtomKind::Variable},                 // 0x194
    {"**", AtomKind::Variable},                  // 0x196
    {"***", AtomKind::Variable},                 // 0x198
    {"IDENTITY", AtomKind::Primitive},           // 0x19A
    {"CAR", AtomKind::Primitive},                // 0x19C
    {"CDR", AtomKind::Primitive},                // 0x19E
    {"REST", AtomKind::Primitive},               // 0x1A0
    {"CAAR", AtomKind::Primitive},               // 0x1A2
    {"CADR", AtomKind::Primitive},               // 0x1A4
    {"CDAR", AtomKind::Primitive},               // 0x1A6
    {"CDDR", AtomKind::Primitive},               // 0x1A8
    {"CAAAR", AtomKind::Primitive},              // 0x1AA
    {"CAADR", AtomKind::Primitive},              // 0x1AC
    {"CADAR", AtomKind::Primitive},              // 0x1AE
    {"CADDR", AtomKind::Primitive},              // 0x1B0
    {"CDAAR", AtomKind::Primitive},              // 0x1B2
    {"CDADR", AtomKind::Primitive},              // 0x1B4
    {"CDDAR", AtomKind::Primitive},              // 0x1B6
    {"CDDDR", AtomKind::Primitive},              // 0x1B8
    {"CAAAAR", AtomKind::Primitive},             // 0x1BA
    {"CAAADR", AtomKind::Primitive},             // 0x1BC
    {"CAADAR", AtomKind::Primitive},             // 0x1BE
    {"CAADDR", AtomKind::Primitive},             // 0x1C0
    {"CADAAR", AtomKind::Primitive},             // 0x1C2
    {"CADADR", AtomKind::Primitive},             // 0x1C4
    {"CADDAR", AtomKind::Primitive},             // 0x1C6
    {"CADDDR", AtomKind::Primitive},             // 0x1C8
    {"CDAAAR", AtomKind::Primitive},             // 0x1CA
    {"CDAADR", AtomKind::Primitive},             // 0x1CC
    {"CDADAR", AtomKind::Primitive},             // 0x1CE
    {"CDADDR", AtomKind::Primitive},             // 0x1D0
    {"CDDAAR", AtomKind::Primitive},             // 0x1D2
    {"CDDADR", AtomKind::Primitive},             // 0x1D4
    {"CDDDAR", AtomKind::Primitive},             // 0x1D6
    {"CDDDDR", AtomKind::Primitive},             // 0x1D8
    {"FIRST", AtomKind::Primitive},              // 0x1DA
    {"SECOND", AtomKind::Primitive},             // 0x1DC
    {"THIRD", AtomKind::Primitive},              // 0x1DE
    {"FOURTH", AtomKind::Primitive},             // 0x1E0
    {"FIFTH", AtomKind::Primitive},              // 0x1E2
    {"SIXTH", AtomKind::Primitive},              // 0x1E4
    {"SEVENTH", AtomKind::Primitive},            // 0x1E6
    {"EIGHTH", AtomKind::Primitive},             // 0x1E8
    {"NINTH", AtomKind::Primitive},              // 0x1EA
    {"TENTH", AtomKind::Primitive},              // 0x1EC
    {"NTHCDR", AtomKind::Primitive},             // 0x1EE
    {"NTH", AtomKind::Primitive},                // 0x1F0
    {"LAST", AtomKind::Primitive},               // 0x1F2
    {"LENGTH", AtomKind::Primitive},             // 0x1F4
    {"CONS", AtomKind::Primitive},               // 0x1F6
    {"ACONS", AtomKind::Primitive},              // 0x1F8
    {"LIST", AtomKind::Primitive},               // 0x1FA
    {"LIST*", AtomKind::Primitive},              // 0x1FC
    {"MAKE-LIST", AtomKind::Primitive},          // 0x1FE
    {"APPEND", AtomKind::Primitive},             // 0x200
    {"COPY-LIST", AtomKind::Primitive},          // 0x202
    {"COPY-ALIST", AtomKind::Primitive},         // 0x204
    {"COPY-TREE", AtomKind::Primitive},          // 0x206
    {"FIRSTN", AtomKind::Primitive},             // 0x208
    {"SUBLIST", AtomKind::Primitive},            // 0x20A
    {"LDIFF", AtomKind::Primitive},              // 0x20C
    {"BUTLAST", AtomKind::Primitive},            // 0x20E
    {"REVERSE", AtomKind::Primitive},            // 0x210
    {"OBLIST", AtomKind::Primitive},             // 0x212
    {"STACK-LIST", AtomKind::Primitive},         // 0x214
    {"SET", AtomKind::Primitive},                // 0x216
    {"COUNT", AtomKind::Primitive},              // 0x218
    {"COUNT-IF", AtomKind::Primitive},           // 0x21A
    {"MISMATCH", AtomKind::Primitive},           // 0x21C
    {"MEMBER", AtomKind::Primitive},             // 0x21E
    {"MEMBER-IF", AtomKind::Primitive},          // 0x220
    {"FIND", AtomKind::Primitive},               // 0x222
    {"FIND-IF", AtomKind::Primitive},            // 0x224
    {"POSITION", AtomKind::Primitive},           // 0x226
    {"POSITION-IF", AtomKind::Primitive},        // 0x228
    {"ASSOC", AtomKind::Primitive},              // 0x22A
    {"RASSOC", AtomKind::Primitive},             // 0x22C
    {"ASSOC-IF", AtomKind::Primitive},           // 0x22E
    {"RASSOC-IF", AtomKind::Primitive},          // 0x230
    {"BODY", AtomKind::Fixed},                   // 0x232
    {"REMOVE", AtomKind::Primitive},             // 0x234
    {"REMOVE-IF", AtomKind::Primitive},          // 0x236
    {"REMOVE-DUPLICATES", AtomKind::Primitive},  // 0x238
    {"SUBSTITUTE", AtomKind::Primitive},         // 0x23A
    {"SUBSTITUTE-IF", AtomKind::Primitive},      // 0x23C
    {"SUBST", AtomKind::Primitive},              // 0x23E
    {"SUBST-IF", AtomKind::Primitive},           // 0x240
    {"SUBLIS", AtomKind::Primitive},             // 0x242
    {"UNION", AtomKind::Primitive},              // 0x244
    {"INTERSECTION", AtomKind::Primitive},       // 0x246
    {"SET-DIFFERENCE", AtomKind::Primitive},     // 0x248
    {"SET-EXCLUSIVE-OR", AtomKind::Primitive},   // 0x24A
    {"ADJOIN", AtomKind::Primitive},             // 0x24C
    {"PAIRLIS", AtomKind::Primitive},            // 0x24E
    {"RPLACA", AtomKind::Primitive},             // 0x250
    {"RPLACD", AtomKind::Primitive},             // 0x252
    {"FILL", AtomKind::Primitive},               // 0x254
    {"REPLACE", AtomKind::Primitive},            // 0x256
    {"NCONC", AtomKind::Primitive},              // 0x258
    {"NBUTLAST", AtomKind::Primitive},           // 0x25A
    {"NREVERSE", AtomKind::Primitive},           // 0x25C
    {"DELETE", AtomKind::Primitive},             // 0x25E
    {"DELETE-IF", AtomKind::Primitive},          // 0x260
    {"DELETE-DUPLICATES", AtomKind::Primitive},  // 0x262
    {"INSERT-NTH", AtomKind::Primitive},         // 0x264
    {"DELETE-NTH", AtomKind::Primitive},         // 0x266
    {"REPLACE-NTH", AtomKind::Primitive},        // 0x268
    {"NSUBSTITUTE", AtomKind::Primitive},        // 0x26A
    {"NSUBSTITUTE-IF", AtomKind::Primitive},     // 0x26C
    {"NSUBST", AtomKind::Primitive},             // 0x26E
    {"NSUBST-IF", AtomKind::Primitive},          // 0x270
    {"NSUBLIS", AtomKind::Primitive},            // 0x272
    {"TCONC", AtomKind::Primitive},              // 0x274
    {"LCONC", AtomKind::Primitive},              // 0x276
    {"SPLIT", AtomKind::Primitive},              // 0x278
    {"MERGE", AtomKind::Primitive},              // 0x27A
    {"SORT", AtomKind::Primitive},               // 0x27C
    {"SYMBOLP", AtomKind::Primitive},            // 0x27E
    {"ATOM", AtomKind::Primitive},               // 0x280
    {"CONSP", AtomKind::Primitive},              // 0x282
    {"LISTP", AtomKind::Primitive},              // 0x284
    {"NULL", AtomKind::Primitive},               // 0x286
    {"NOT", AtomKind::Primitive},                // 0x288
    {"NUMBERP", AtomKind::Primitive},            // 0x28A
    {"INTEGERP", AtomKind::Primitive},           // 0x28C
    {"ZEROP", AtomKind::Primitive},              // 0x28E
    {"PLUSP", AtomKind::Primitive},              // 0x290
    {"MINUSP", AtomKind::Primitive},             // 0x292
    {"ODDP", AtomKind::Primitive},               // 0x294
    {"EVENP", AtomKind::Primitive},              // 0x296
    {"EQ", AtomKind::Primitive},                 // 0x298
    {"NEQ", AtomKind::Primitive},                // 0x29A
    {"EQL", AtomKind::Primitive},                // 0x29C
    {"NEQL", AtomKind::Primitive},               // 0x29E
    {"EQUAL", AtomKind::Primitive},              // 0x2A0
    {"ORDERP", AtomKind::Primitive},             // 0x2A2
    {"TAILP", AtomKind::Primitive},              // 0x2A4
    {"SUBSETP", AtomKind::Primitive},            // 0x2A6
    {"CONSTANTP", AtomKind::Primitive},          // 0x2A8
    {"ENDP", AtomKind::Primitive},               // 0x2AA
    {"PUT", AtomKind::Primitive},                // 0x2AC
    {"GET", AtomKind::Primitive},                // 0x2AE
    {"REMPROP", AtomKind::Primitive},            // 0x2B0
    {"FLAG", AtomKind::Primitive},               // 0x2B2
    {"FLAGP", AtomKind::Primitive},              // 0x2B4
    {"REMFLAG", AtomKind::Primitive},            // 0x2B6
    {"PRECISION", AtomKind::Primitive},          // 0x2B8
    {"UNDERFLOW", AtomKind::Primitive},          // 0x2BA
    {"NUMERATOR", AtomKind::Primitive},          // 0x2BC
    {"DENOMINATOR", AtomKind::Primitive},        // 0x2BE
    {"*EXACT-MODE*", AtomKind::Variable},        // 0x2C0
    {"+", AtomKind::Primitive},                  // 0x2C2
    {"-", AtomKind::Primitive},                  // 0x2C4
    {"*", AtomKind::Primitive},                  // 0x2C6
    {"/", AtomKind::Primitive},                  // 0x2C8
    {"MIN", AtomKind::Primitive},                // 0x2CA
    {"MAX", AtomKind::Primitive},                // 0x2CC
    {"GCD", AtomKind::Primitive},                // 0x2CE
    {"LCM", AtomKind::Primitive},                // 0x2D0
    {"LOGIOR", AtomKind::Primitive},             // 0x2D2
    {"LOGXOR", AtomKind::Primitive},             // 0x2D4
    {"LOGAND", AtomKind::Primitive},             // 0x2D6
    {"FLOOR", AtomKind::Primitive},              // 0x2D8
    {"CEILING", AtomKind::Primitive},            // 0x2DA
    {"TRUNCATE", AtomKind::Primitive},           // 0x2DC
    {"ROUND", AtomKind::Primitive},              // 0x2DE
    {"MOD", AtomKind::Primitive},                // 0x2E0
    {"REM", AtomKind::Primitive},                // 0x2E2
    {"DIVIDE", AtomKind::Primitive},             // 0x2E4
    {"SHIFT", AtomKind::Primitive},              // 0x2E6
    {"ABS", AtomKind::Primitive},                // 0x2E8
    {"ADD1", AtomKind::Primitive},               // 0x2EA
    {"SUB1", AtomKind::Primitive},               // 0x2EC
    {"SIGNUM", AtomKind::Primitive},             // 0x2EE
    {"LOGNOT", AtomKind::Primitive},             // 0x2F0
    {"INTEGER-LENGTH", AtomKind::Primitive},     // 0x2F2
    {"=", AtomKind::Primitive},                  // 0x2F4
    {"/=", AtomKind::Primitive},                 // 0x2F6
    {"<", AtomKind::Primitive},                  // 0x2F8
    {">", AtomKind::Primitive},                  // 0x2FA
    {"<=", AtomKind::Primitive},                 // 0x2FC
    {">=", AtomKind::Primitive},                 // 0x2FE
    {"+TRAP", AtomKind::Primitive},              // 0x300
    {"-TRAP", AtomKind::Primitive},              // 0x302
    {"*TRAP", AtomKind::Primitive},              // 0x304
    {"/TRAP", AtomKind::Primitive},              // 0x306
    {"ABSTRAP", AtomKind::Primitive},            // 0x308
    {"GCDTRAP", AtomKind::Primitive},            // 0x30A
    {"LCMTRAP", AtomKind::Primitive},            // 0x30C
    {"NUMTRAP", AtomKind::Primitive},            // 0x30E
    {"DENTRAP", AtomKind::Primitive},            // 0x310
    {"UPPER-CASE-P", AtomKind::Primitive},       // 0x312
    {"LOWER-CASE-P", AtomKind::Primitive},       // 0x314
    {"ALPHA-CHAR-P", AtomKind::Primitive},       // 0x316
    {"NUMERIC-CHAR-P", AtomKind::Primitive},     // 0x318
    {"ALPHANUMERICP", AtomKind::Primitive},      // 0x31A
    {"DIGIT-CHAR-P", AtomKind::Primitive},       // 0x31C
    {"CHAR=", AtomKind::Primitive},              // 0x31E
    {"CHAR<", AtomKind::Primitive},              // 0x320
    {"CHAR>", AtomKind::Primitive},              // 0x322
    {"CHAR<=", AtomKind::Primitive},             // 0x324
    {"CHAR>=", AtomKind::Primitive},             // 0x326
    {"CHAR/=", AtomKind::Primitive},             // 0x328
    {"CHAR-EQUAL", AtomKind::Primitive},         // 0x32A
    {"CHAR-LESSP", AtomKind::Primitive},         // 0x32C
    {"CHAR-GREATERP", AtomKind::Primitive},      // 0x32E
    {"CHAR-NOT-GREATERP", AtomKind::Primitive},  // 0x330
    {"CHAR-NOT-LESSP", AtomKind::Primitive},     // 0x332
    {"CHAR-NOT-EQUAL", AtomKind::Primitive},     // 0x334
    {"ASCII", AtomKind::Primitive},              // 0x336
    {"CHAR-UPCASE", AtomKind::Primitive},        // 0x338
    {"CHAR-DOWNCASE", AtomKind::Primitive},      // 0x33A
    {"UNPACK", AtomKind::Primitive},             // 0x33C
    {"PACK", AtomKind::Primitive},               // 0x33E
    {"PACK*", AtomKind::Primitive},              // 0x340
    {"CHAR", AtomKind::Primitive},               // 0x342
    {"SUBSTRING", AtomKind::Primitive},          // 0x344
    {"FINDSTRING", AtomKind::Primitive},         // 0x346
    {"STRING=", AtomKind::Primitive},            // 0x348
    {"STRING/=", AtomKind::Primitive},           // 0x34A
    {"STRING<", AtomKind::Primitive},            // 0x34C
    {"STRING>", AtomKind::Primitive},            // 0x34E
    {"STRING<=", AtomKind::Primitive},           // 0x350
    {"STRING>=", AtomKind::Primitive},           // 0x352
    {"STRING-LEFT-TRIM", AtomKind::Primitive},   // 0x354
    {"STRING-RIGHT-TRIM", AtomKind::Primitive},  // 0x356
    {"STRING-TRIM", AtomKind::Primitive},        // 0x358
    {"STRING-UPCASE", AtomKind::Primitive},      // 0x35A
    {"STRING-DOWNCASE", AtomKind::Primitive},    // 0x35C
    {"STRING-CAPITALIZE", AtomKind::Primitive},  // 0x35E
    {"READ", AtomKind::Primitive},               // 0x360
    {"READ-ATOM", AtomKind::Primitive},          // 0x362
    {"GET-BREAK-CHARS", AtomKind::Primitive},    // 0x364
    {"SET-BREAK-CHARS", AtomKind::Primitive},    // 0x366
    {"SET-MACRO-CHAR", AtomKind::Primitive},     // 0x368
    {"GET-MACRO-CHAR", AtomKind::Primitive},     // 0x36A
    {"COPY-CHAR-TYPE", AtomKind::Primitive},     // 0x36C
    {"*READ-BASE*", AtomKind::Variable},         // 0x36E
    {"*READ-UPCASE*", AtomKind::Variable},       // 0x370
    {"*IGNORE-CASE*", AtomKind::Variable},       // 0x372
    {"WRITE", AtomKind::Primitive},              // 0x374
    {"PRIN1", AtomKind::Primitive},              // 0x376
    {"PRINC", AtomKind::Primitive},              // 0x378
    {"PRINT", AtomKind::Primitive},              // 0x37A
    {"WRITE-STRING", AtomKind::Primitive},       // 0x37C
    {"UNDEFINED", AtomKind::Primitive},          // 0x37E
    {"WRITE-LINE", AtomKind::Primitive},         // 0x380
    {"TERPRI", AtomKind::Primitive},             // 0x382
    {"FRESH-LINE", AtomKind::Primitive},         // 0x384
    {"SPACES", AtomKind::Primitive},             // 0x386
    {"WRITE-BYTE", AtomKind::Primitive},         // 0x388
    {"PRINT-LENGTH", AtomKind::Primitive},       // 0x38A
    {"*PRINT-ESCAPE*", AtomKind::Variable},      // 0x38C
    {"*PRINT-DOWNCASE*", AtomKind::Variable},    // 0x38E
    {"*PRINT-BASE*", AtomKind::Variable},        // 0x390
    {"*PRINT-POINT*", AtomKind::Variable},       // 0x392
    {"*AUTO-NEWLINE*", AtomKind::Variable},      // 0x394
    {"*BLANK-COMPRESS*", AtomKind::Variable},    // 0x396
    {"*OUTPUT-ECHO*", AtomKind::Variable},       // 0x398
    {"QUOTE", AtomKind::Special},                // 0x39A
    {"*PRINTER-ECHO*", AtomKind::Variable},      // 0x39C
    {"*OUTPUT-FILE*", AtomKind::Variable},       // 0x39E
    {"READ-LINE", AtomKind::Primitive},          // 0x3A0
    {"READ-CHAR", AtomKind::Primitive},          // 0x3A2
    {"READ-BYTE", AtomKind::Primitive},          // 0x3A4
    {"PEEK-CHAR", AtomKind::Primitive},          // 0x3A6
    {"READ-FROM-STRING", AtomKind::Primitive},   // 0x3A8
    {"UNREAD-CHAR", AtomKind::Primitive},        // 0x3AA
    {"LISTEN", AtomKind::Primitive},             // 0x3AC
    {"CLEAR-INPUT", AtomKind::Primitive},        // 0x3AE
    {"RETURN", AtomKind::Primitive},             // 0x3B0
    {"*INPUT-FILE*", AtomKind::Variable},        // 0x3B2
    {"*TAB-EXPAND*", AtomKind::Variable},        // 0x3B4
    {"SYSTEM", AtomKind::Primitive},             // 0x3B6
    {"*INPUT-ECHO*", AtomKind::Variable},        // 0x3B8
    {"*READ-STRINGS*", AtomKind::Variable},      // 0x3BA
    {"*STRING-INDEX*", AtomKind::Variable},      // 0x3BC
    {"OPEN-INPUT-FILE", AtomKind::Primitive},    // 0x3BE
    {"CLOSE-INPUT-FILE", AtomKind::Primitive},   // 0x3C0
    {"INPUT-FILE", AtomKind::Primitive},         // 0x3C2
    {"INPUT-FILE-P", AtomKind::Primitive},       // 0x3C4
    {"DRIVER", AtomKind::Primitive},             // 0x3C6
    {"INPUT-FILES", AtomKind::Primitive},        // 0x3C8
    {"OPEN-OUTPUT-FILE", AtomKind::Primitive},   // 0x3CA
    {"CLOSE-OUTPUT-FILE", AtomKind::Primitive},  // 0x3CC
    {"OUTPUT-FILE", AtomKind::Primitive},        // 0x3CE
    {"BREAK", AtomKind::Primitive},              // 0x3D0
    {"OUTPUT-FILE-P", AtomKind::Primitive},      // 0x3D2
    {"OUTPUT-FILES", AtomKind::Primitive},       // 0x3D4
    {"FILE-READ-POSITION", AtomKind::Primitive}, // 0x3D6
    {"FILE-WRITE-POSITION", AtomKind::Primitive}, // 0x3D8
    {"FILE-LINE-LENGTH", AtomKind::Primitive},   // 0x3DA
    {"FILE-LENGTH", AtomKind::Primitive},        // 0x3DC
    {"RENAME-FILE", AtomKind::Primitive},        // 0x3DE
    {"DELETE-FILE", AtomKind::Primitive},        // 0x3E0
    {"PROBE-FILE", AtomKind::Primitive},         // 0x3E2
    {"FILE-DATE", AtomKind::Primitive},          // 0x3E4
    {"DEFAULT-DRIVE", AtomKind::Primitive},      // 0x3E6
    {"DEFAULT-PATH", AtomKind::Primitive},       // 0x3E8
    {"DIRECTORY", AtomKind::Primitive},          // 0x3EA
    {"GET-DECODED-TIME", AtomKind::Primitive},   // 0x3EC
    {"MAKE-WINDOW", AtomKind::Primitive},        // 0x3EE
    {"SET-CURSOR", AtomKind::Primitive},         // 0x3F0
    {"ROW", AtomKind::Primitive},                // 0x3F2
    {"COLUMN", AtomKind::Primitive},             // 0x3F4
    {"CLEAR-SCREEN", AtomKind::Primitive},       // 0x3F6
    {"INSERT-LINES", AtomKind::Primitive},       // 0x3F8
    {"DELETE-LINES", AtomKind::Primitive},       // 0x3FA
    {"FOREGROUND-COLOR", AtomKind::Primitive},   // 0x3FC
    {"BACKGROUND-COLOR", AtomKind::Primitive},   // 0x3FE
    {"PALETTE-COLOR", AtomKind::Primitive},      // 0x400
    {"BORDER-COLOR", AtomKind::Primitive},       // 0x402
    {"DISPLAY-PAGE", AtomKind::Primitive},       // 0x404
    {"VIDEO-MODE", AtomKind::Primitive},         // 0x406
    {"PLOT-DOT", AtomKind::Primitive},           // 0x408
    {"READ-DOT", AtomKind::Primitive},           // 0x40A
    {"PLOT-LINE", AtomKind::Primitive},          // 0x40C
    {"PLOT-CIRCLE", AtomKind::Primitive},        // 0x40E
    {"*BLINK*", AtomKind::Variable},             // 0x410
    {"*HIGH-INTENSITY*", AtomKind::Variable},    // 0x412
    {"LINE-EDIT", AtomKind::Primitive},          // 0x414
    {"*INSERT-MODE*", AtomKind::Variable},       // 0x416
    {"*LINE-TERMINATOR*", AtomKind::Variable},   // 0x418
    {"*LINE-POINT*", AtomKind::Variable},        // 0x41A
    {"*LINE-COLUMN*", AtomKind::Variable},       // 0x41C
    {"Zero Divide", AtomKind::Error},            // 0x41E
    {"Undefined Function", AtomKind::Error},     // 0x420
    {"Syntax Error", AtomKind::Error},           // 0x422
    {"Non-list Object", AtomKind::Error},        // 0x424
    {"Nonsymbolic Argument", AtomKind::Error},   // 0x426
    {"Nonnumeric Argument", AtomKind::Error},    // 0x428
    {"Noninteger Argument", AtomKind::Error},    // 0x42A
    {"Memory Full", AtomKind::Error},            // 0x42C
    {"Insufficient Arguments", AtomKind::Error}, // 0x42E
    {"End-Of-File", AtomKind::Error},            // 0x430
    {"Disk Full", AtomKind::Error},              // 0x432
    {"Console Interrupt", AtomKind::Error},      // 0x434
};

// The pointer of the built-in atom with this name, found in the table while compiling: a
// name that is not in it does not compile. The kernel names every built-in atom so.
consteval Ptr builtin_atom(std::string_view name) {
  for (int k = 0; k < kBuiltinAtomCount; ++k)
    if (name == kInitialAtoms[k].name) return Ptr(0x100 + 2 * k);
  throw "not a built-in atom";
}
// The kind the table gives a built-in atom (at compile time too).
constexpr AtomKind builtin_atom_kind(Ptr atom) { return kInitialAtoms[(atom - 0x100) / 2].kind; }

// The special forms in the order of their descriptors: the k-th has 0x1AC + 4k.
inline constexpr const char* kSpecialFormNames[kSpecialFormCount] = {
    "QUOTE", "COMMENT", "COND", "LOOP", "PROGN", "PROG1", "IF", "AND", "OR", "SETQ",
    "PSETQ", "POP", "PUSH", "INCQ", "DECQ", "CATCH", "UNWIND-PROTECT", "DEFUN", "DEFMACRO"};
// The descriptor of a special form, at compile time: another name does not compile.
consteval uint16_t special_descriptor(std::string_view name) {
  for (unsigned k = 0; k < kSpecialFormCount; ++k)
    if (name == kSpecialFormNames[k]) return uint16_t(kFirstSpecialDescriptor + 4 * k);
  throw "not a special form";
}
consteval bool special_forms_are_special_atoms() {
  for (const char* name : kSpecialFormNames)
    if (builtin_atom_kind(builtin_atom(name)) != AtomKind::Special) return false;
  return true;
}
static_assert(special_forms_are_special_atoms());

// The fixed pointers agree with the table.
static_assert(builtin_atom("NIL") == NIL && builtin_atom("T") == T &&
              builtin_atom("LAMBDA") == LAMBDA && builtin_atom("NLAMBDA") == NLAMBDA &&
              builtin_atom("MACRO") == MACRO && builtin_atom("SPECIAL") == SPECIAL &&
              builtin_atom("BODY") == BODY && builtin_atom("UNDEFINED") == UNDEFINED &&
              builtin_atom("QUOTE") == QUOTE && builtin_atom("RETURN") == RETURN &&
              builtin_atom("SYSTEM") == SYSTEM && builtin_atom("DRIVER") == DRIVER &&
              builtin_atom("BREAK") == BREAK);
static_assert(builtin_atom("Zero Divide") == ERR_ZERO_DIVIDE &&
              builtin_atom("Undefined Function") == ERR_UNDEFINED_FUNCTION &&
              builtin_atom("Syntax Error") == ERR_SYNTAX &&
              builtin_atom("Non-list Object") == ERR_NON_LIST &&
              builtin_atom("Nonsymbolic Argument") == ERR_NONSYMBOLIC &&
              builtin_atom("Nonnumeric Argument") == ERR_NONNUMERIC &&
              builtin_atom("Noninteger Argument") == ERR_NONINTEGER &&
              builtin_atom("Memory Full") == ERR_MEMORY_FULL &&
              builtin_atom("Insufficient Arguments") == ERR_INSUFFICIENT_ARGS &&
              builtin_atom("End-Of-File") == ERR_END_OF_FILE &&
              builtin_atom("Disk Full") == ERR_DISK_FULL &&
              builtin_atom("Console Interrupt") == ERR_CONSOLE_INTERRUPT);
static_assert(0x100 + 2 * kBuiltinAtomCount == kFirstCollectableAtom);

}  // namespace seglisp
