CREATE TABLE t (a CHAR(10), b CHAR(5));
INSERT INTO t VALUES ('x','1');
INSERT INTO t SELECT Name, Amount FROM datatable;
UPDATE t SET b = 'z' WHERE a in ('x','Ann');
DELETE FROM t WHERE a in ('x');
SELECT * FROM t;
COMMIT;
DROP TABLE t