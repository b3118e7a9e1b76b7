-- database: store
-- Domains every table of this database is declared with. The schema upgrade at
-- start relies on them and never creates them itself.

CREATE DOMAIN DID AS INTEGER;
CREATE DOMAIN DIDNULL AS INTEGER;
CREATE DOMAIN DNAME AS VARCHAR(100);
CREATE DOMAIN DNAME255 AS VARCHAR(255);
CREATE DOMAIN DFLOAT AS DOUBLE PRECISION;
-- TIMESTAMP is the same type that dialect 1 calls DATE, without the warning.
CREATE DOMAIN DDATE AS TIMESTAMP;
CREATE DOMAIN DBLOB AS BLOB SUB_TYPE 0 SEGMENT SIZE 80;
