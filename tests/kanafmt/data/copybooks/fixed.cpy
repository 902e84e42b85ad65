000100 01  SHOP-RECORD.                                                 SHOP0001
000200     05  SHOP-KANA           PIC X(8) VALUE 'ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉSHOP0002
000300-    'ﾊﾋﾌﾍﾎ'.                                                     SHOP0003
000400*    05  OLD-KANA            PIC X(8).                            SHOP0004
000500     05  SHOP-NAME-G         PIC G(4).                            SHOP0005
000600     05  SHOP-NAT            PIC N(3).                            SHOP0006
000700     05  SHOP-AMT            PIC S9(5) SIGN LEADING SEPARATE.     SHOP0007
000800     05  SHOP-EDIT           PIC ZZ,ZZ9.99-.                      SHOP0008
000900     05  SHOP-RATE           COMP-1.                              SHOP0009
001000     05  SHOP-CODE           PIC X(2) JUST RIGHT.                 SHOP0010
001100     05  SHOP-BIG            PIC 9(15) BINARY.                    SHOP0011
