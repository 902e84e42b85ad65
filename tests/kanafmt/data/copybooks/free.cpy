*> a customer, free format
01 CUST.
  05 CUST-NAME PIC X(10). *> the name
  05 CUST-NO   PIC 9(4) COMP-3.
  05 PHONE OCCURS 2.
    10 PHONE-KANA PIC X(6).
    10 PHONE-NO   PIC 9(6).
  05 HOME.
    10 PHONE-KANA PIC X(4).
01 OTHER.
  05 OTHER-KANA PIC X(3).
