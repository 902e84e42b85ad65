       01  R.
           05  I  INDEX.
