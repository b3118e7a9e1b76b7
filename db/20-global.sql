-- database: global
-- Global reference database RMGlobal.fdb: materials and their rule tree,
-- profile systems with their articles, hardware, glazing, components,
-- reference lists and the firm-wide settings rows.
--
-- Columns that the start-up upgrade would add or retype are declared here in
-- their final form already, so its ALTER statements find nothing to do.

-- Materials --------------------------------------------------------------

-- Material folders (also copied into the store database).
CREATE TABLE GOODCAT (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME
);
CREATE GENERATOR GOODCAT_ID;

-- Materials and rule groups. NAME is what the pickers show, MAT_NAME the
-- name the rule groups and the calculation look materials up by.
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

-- Material tree: material G_ID is part of material G_PID, QTY times, when
-- CONFEXPR holds (empty = always).
CREATE TABLE LINKS (
  ID DID NOT NULL PRIMARY KEY,
  G_ID DID,
  G_PID DID,
  QTY DFLOAT,
  CONFEXPR DNAME255
);
CREATE GENERATOR LINKS_ID;
CREATE INDEX LINKS_G_PID ON LINKS (G_PID);

-- Parameters: of a material (P_ID = GOODS.ID, EXPR its expression), the row
-- with ID 0 carries the version stamp of the material data in EXPR.
CREATE TABLE PARAMS (
  ID DID NOT NULL PRIMARY KEY,
  P_ID DID,
  NAME DNAME,
  EXPR DNAME255
);
CREATE GENERATOR PARAMS_ID;

-- Value of a parameter (P_PID = PARAMS.ID) on one tree link (L_PID = LINKS.ID).
CREATE TABLE PRMVALUES (
  ID DID NOT NULL PRIMARY KEY,
  P_PID DID,
  L_PID DID,
  ZVALUE DNAME
);
CREATE GENERATOR PRMVALUES_ID;

-- The material tree as the calculation reads it: each link with the name,
-- rule and quantity formula of its child material, grouped by parent.
CREATE VIEW BYSQL (G_ID, G_PID, ID, QTY, CONFEXPR, MAT_NAME, MAT_RULE, MAT_EXPR) AS
  SELECT L.G_ID, L.G_PID, L.ID, L.QTY, L.CONFEXPR, G.MAT_NAME, G.MAT_RULE, G.MAT_EXPR
  FROM LINKS L JOIN GOODS G ON G.ID = L.G_ID
  ORDER BY L.G_PID, L.ID;

-- Profile systems, hardware and profiles ----------------------------------

-- MONT holds dismounting % x 100 + mounting %, SV is the welding allowance per
-- mitred end, MS/DS and MP/DP mounting and dismounting money per m2 and per m.
CREATE TABLE PROFSYS (
  ID DID NOT NULL PRIMARY KEY,
  PROFNAME DNAME,
  MONT DFLOAT,
  ORDERID DID,
  DSC DNAME,
  MINR DFLOAT,
  OLDID DID,
  SV DFLOAT,
  VCUTOFF DFLOAT,
  MS DFLOAT,
  DS DFLOAT,
  MP DFLOAT,
  DP DFLOAT
);
CREATE GENERATOR PROFSYS_ID;

-- Hardware sets, PID lists the profile systems they fit (empty = all).
CREATE TABLE FURN (
  ID DID NOT NULL PRIMARY KEY,
  FURN DNAME,
  PID DNAME
);
CREATE GENERATOR FURN_ID;

-- Profile articles. PARENTID lists the profile systems (a dash = any),
-- PARENTTIP is the profile kind, PARENT1 / PARENT2 the dash-joined choice
-- lists the article is limited to, PAR1..PAR6 its sizes in mm.
CREATE TABLE ARTICULS (
  ID DID NOT NULL PRIMARY KEY,
  ARTICUL DNAME,
  PARENTID DNAME,
  PARENTTIP DID,
  PARENT1 DNAME,
  PARENT2 DNAME,
  PAR1 DFLOAT,
  PAR2 DFLOAT,
  PAR3 DFLOAT,
  PAR4 DFLOAT,
  PAR5 DFLOAT,
  PAR6 DFLOAT,
  PARENTSELF DID
);
CREATE GENERATOR ARTICULS_ID;

-- Special profiles (PID lists the profile systems, empty or 0 = all).
CREATE TABLE PRICL (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  NAME DNAME,
  W DFLOAT,
  ZRES DFLOAT,
  RASSH DID,
  OPISANIE DNAME255,
  ZDSC DNAME
);
CREATE GENERATOR PRICL_ID;

-- Expansion profiles.
CREATE TABLE RASSH (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  NAME DNAME,
  W DFLOAT,
  ALLIGN DIDNULL,
  ZDSC DNAME
);
CREATE GENERATOR RASSH_ID;

-- Glazing-bar materials (PID a profile system ID, 0 = all).
CREATE TABLE INNERS (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME,
  W DFLOAT,
  ZTYPE DID,
  KREST DFLOAT,
  TORC DFLOAT,
  DUPLEX DID,
  DUPLEXKREST DFLOAT,
  DUPLEXTORC DFLOAT
);
CREATE GENERATOR INNERS_ID;

-- Glazing unit types (PID lists the profile systems, W the unit thickness).
CREATE TABLE PANETYPES (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  NAME DNAME,
  W DID
);
CREATE GENERATOR PANETYPES_ID;

-- Components ----------------------------------------------------------------

-- Component folders.
CREATE TABLE KOMLCAT (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME
);
CREATE GENERATOR KOMLCAT_ID;

-- Component catalogue, PID = KOMLCAT.ID, S_PID lists the profile systems.
CREATE TABLE KOMPL (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  S_PID DNAME,
  NAME DNAME,
  ZDESC DNAME255,
  TIP DID,
  MAT DNAME,
  MAXW DFLOAT,
  MAXL DFLOAT,
  MONT DFLOAT,
  DEMONT DFLOAT,
  SKSSIZE DNAME,
  SKP DID,
  TN DID,
  WSIZES DNAME,
  DEFVALUES DNAME,
  SNAME1 DNAME,
  SNAME2 DNAME,
  SNAME3 DNAME
);
CREATE GENERATOR KOMPL_ID;

-- Reference lists -----------------------------------------------------------

-- Order statuses: I1 locks the order, I2 forbids deleting it, I3 locks its
-- constructions, I4 forbids the combined waybill, PSW guards leaving it.
CREATE TABLE STATUS (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME,
  PSW DNAME,
  I1 DID,
  I2 DID,
  I3 DID,
  I4 DID
);

-- Order and client types.
CREATE TABLE OFFERTYPE (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME
);

-- Where clients come from.
CREATE TABLE CLIENTSFROM (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME
);

-- Colour groups of orders: background and font colour.
CREATE TABLE COLORS (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME,
  BC DID,
  FC DID
);

-- Construction kinds with their price factor and mounting rates.
CREATE TABLE CONSTRTYPES (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME,
  K DFLOAT,
  MS DFLOAT,
  DS DFLOAT,
  MP DFLOAT,
  DP DFLOAT
);

-- Lamination colours, ZVALUE 1 marks a through-coloured profile.
CREATE TABLE LAMTYPES (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME,
  ZVALUE DID
);

-- Overlay colours.
CREATE TABLE FDECORS (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  NAME DNAME,
  DSC DNAME
);

-- Seal colours.
CREATE TABLE UTYPES (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  NAME DNAME,
  ZDSC DNAME
);

-- Glazing unit configuration rows.
CREATE TABLE NPCONFIG (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME,
  ZVALUE DNAME255
);
CREATE GENERATOR NPCONFIG_ID;

-- Firm requisite rows printed on documents (first and second block): PID is
-- systems-dash-hardware lists, CONSTRPID a list of construction kinds.
CREATE TABLE FRST (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  CONSTRPID DNAME,
  NAME DNAME,
  ZDSC DNAME255,
  IMG DBLOB
);
CREATE GENERATOR FRST_ID;

CREATE TABLE SCND (
  ID DID NOT NULL PRIMARY KEY,
  PID DNAME,
  CONSTRPID DNAME,
  NAME DNAME,
  ZDSC DNAME255,
  IMG DBLOB
);
CREATE GENERATOR SCND_ID;

-- Combined waybill ------------------------------------------------------------

-- Component name prefixes listed in the fourth table of the waybill.
CREATE TABLE TOTNAKLD1 (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME
);

-- Waybill name suffix rules: tens digit 1 adds the system description,
-- units digit 1 the lamination.
CREATE TABLE TOTNAKLD2 (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME,
  ZVALUE DID
);

-- Store goods listed in the waybill (two passes) and profiles taken into it.
CREATE TABLE OTHERGOODS (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME
);

CREATE TABLE OTHERGOODS1 (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME
);

CREATE TABLE OTHERGOODS2 (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME
);

-- Cutting optimiser ---------------------------------------------------------

-- Profile kinds sent to the optimiser.
CREATE TABLE OPTPROFILES (
  ID DID NOT NULL PRIMARY KEY,
  NAME DNAME,
  ZLENGTH DNAME,
  UNGROUP DID,
  CT DID,
  UR DID
);

-- Optimised profiles: templates and the profiles derived from materials
-- (ID = material ID), ZLENGTH holds bar lengths joined by dashes.
CREATE TABLE OPTPROFILES1 (
  ID DID NOT NULL PRIMARY KEY,
  PID DID,
  NAME DNAME,
  ZLENGTH DNAME,
  PROFCODE DNAME,
  UNGROUP DID,
  UR DID,
  CT DID,
  P1 DFLOAT,
  P2 DFLOAT
);

-- Settings ------------------------------------------------------------------

-- Legacy settings and stored report templates / scripts (ZRES) by ID.
-- No key: IDs are unique by use only.
CREATE TABLE USERPARAMS (
  ID DID,
  ZVALUE DNAME255,
  NAME DNAME255,
  ZRES DBLOB
);

-- Settings rows, one per setting ID. Without a key on purpose: the start-up
-- removes duplicated IDs itself.
CREATE TABLE USERCONFIG (
  ID DID,
  GROUPNAME DNAME,
  NAME DNAME,
  REM DNAME,
  I1 DID,
  I2 DID,
  I3 DID,
  I4 DID,
  I5 DID,
  F1 DFLOAT,
  F2 DFLOAT,
  F3 DFLOAT,
  F4 DFLOAT,
  F5 DFLOAT,
  B1 DBLOB,
  B2 DBLOB,
  B3 DBLOB,
  B4 DBLOB,
  B5 DBLOB,
  S1 DNAME255,
  S2 DNAME255,
  S3 DNAME255,
  S4 DNAME255,
  S5 DNAME255
);
CREATE INDEX USERCONFIG_ID ON USERCONFIG (ID);
