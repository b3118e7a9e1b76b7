-- database: store
-- Store database RMStore.fdb: stores, workshops and agents, invoices with
-- their movements, and a copy of the materials of the global database.

-- Customer folders.
CREATE TABLE CUSCAT (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME
);
CREATE GENERATOR CUSCAT_ID;

-- Customers: ZTYPE 0 a store or workshop, 1 an agent (assembler), 2 a client.
CREATE TABLE CUSTOMERS (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME,
  ZTYPE DID,
  PRICEGROUP DID,
  ADDR DNAME255,
  TEL DNAME
);
CREATE GENERATOR CUSTOMERS_ID;

-- Material folders and materials, copied from the global database (column
-- names must stay those of the global tables: the copy goes by name).
CREATE TABLE GOODCAT (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME
);
CREATE GENERATOR GOODCAT_ID;

CREATE TABLE GOODS (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME,
  MAT_NAME DNAME,
  MAT_EXPR DNAME,
  MAT_TYPE DID,
  MAT_WEIGHT DFLOAT,
  MAT_RECYCLERS DFLOAT,
  MAT_RULE DNAME,
  ART DID,
  EDIZM DNAME,
  ZGROUP DID,
  GOODP_O DFLOAT,
  GOODP_O1 DFLOAT,
  GOODP_O5 DFLOAT,
  GOODP_I DFLOAT,
  GOODP_IN DFLOAT,
  MATGROUP DNAME,
  ARTICUL DNAME,
  MINREC DFLOAT,
  PRICE_1 DFLOAT,
  PRICE_2 DFLOAT,
  PRICE_3 DFLOAT,
  PRICE_GROUP DID
);
CREATE GENERATOR GOODS_ID;

-- Invoices: goods move from customer FROMI to customer TOI, ZNO is the order
-- number (-1 for production write-offs), IMG an attached picture.
CREATE TABLE INVOICES (
  ID DID NOT NULL PRIMARY KEY,
  ZNO DNAME,
  ZDATE DDATE,
  TOI DID,
  FROMI DID,
  ZTYPE DID,
  REMARK DNAME255,
  ZSUM DFLOAT,
  IMG DBLOB
);
CREATE GENERATOR INVOICES_ID;
CREATE INDEX INVOICES_ZDATE ON INVOICES (ZDATE);

-- Invoice lines: ZQTY of material G_ID at price P.
CREATE TABLE INOUT (
  ID DID NOT NULL PRIMARY KEY,
  I_PID DID,
  G_ID DID,
  ZQTY DFLOAT,
  P DFLOAT
);
CREATE GENERATOR INOUT_ID;
CREATE INDEX INOUT_I_PID ON INOUT (I_PID);
CREATE INDEX INOUT_G_ID ON INOUT (G_ID);

-- Stamps for the sibling store programs: row 1 holds the version of the
-- global materials last copied here.
CREATE TABLE PARAMS (
  ID DID NOT NULL PRIMARY KEY,
  P_ID DID,
  NAME DNAME,
  EXPR DNAME255
);

-- Quantity Q of every material G_ID on hand in store CUSTID before DT1:
-- everything received by it minus everything it gave out.
SET TERM ^ ;
CREATE PROCEDURE ZBEFORE (DT1 DDATE, CUSTID DID)
RETURNS (G_ID DID, Q DFLOAT)
AS
BEGIN
  FOR SELECT IO.G_ID,
             SUM(CASE WHEN I.TOI = :CUSTID AND I.FROMI = :CUSTID THEN 0
                      WHEN I.TOI = :CUSTID THEN IO.ZQTY
                      ELSE -IO.ZQTY END)
      FROM INOUT IO JOIN INVOICES I ON I.ID = IO.I_PID
      WHERE I.ZDATE < :DT1 AND (I.TOI = :CUSTID OR I.FROMI = :CUSTID)
      GROUP BY IO.G_ID
      INTO :G_ID, :Q
  DO
    SUSPEND;
END^
SET TERM ; ^
