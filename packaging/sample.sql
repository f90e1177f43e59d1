-- The sample database: the table the program works on, empty. Read by the
-- build (the packages' test.s3db), the scripts that start the program, and
-- the tests.
CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);
